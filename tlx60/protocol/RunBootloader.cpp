/*
 * Builds the boot loader start command from one 8-bit port parameter. The constructor registers
 * the parameter under a key, and commandText reads it back by that key when the line is built, so
 * a port set after create still reaches the line.
 */
#include "tlx60/protocol/RunBootloader.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kPortKey = L"BootloaderPort";
constexpr unsigned kPortLabel = 1120;
constexpr unsigned kPortDescription = 1121;
} // namespace

std::shared_ptr<RunBootloader> RunBootloader::create(ORVANTA_CMN::IInstrument& instrument,
                                                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // The constructor is private, which std::make_shared could not call, hence the plain new
    // inside this static member.
    return std::shared_ptr<RunBootloader>(
        new RunBootloader(instrument.instrumentSignature().addressText, std::move(client)));
}

RunBootloader::RunBootloader(const std::wstring& addressText,
                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"EB", std::move(client)) {
    ORVANTA_CMN::AddUINT8(parameters(), 0, 0, LoadTLX60String(kPortLabel), LoadTLX60String(kPortDescription),
                          kPortKey, L"Miscellaneous", LoadTLX60String(kMiscellaneousCaption), L"%d",
                          ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeRange);
}

std::wstring RunBootloader::commandText() {
    std::wstring field;
    // The byte order is the line's layout: element 1 with port 2 gives the bytes 01, 02, 00.
    AppendHexByte(field, ElementByte());
    AppendHexByte(field, GetUINT8Parameter(kPortKey));
    AppendHexByte(field, 0);
    return FormatCommand(L"CEB", field);
}

} // namespace TLX60
