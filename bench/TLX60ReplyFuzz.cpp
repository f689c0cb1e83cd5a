// Fuzz target for the TLX60 protocol parsers: reply frames, reply texts, both status record
// layouts with every derived answer, and the context numbers of a command. Each input byte becomes
// one character. Run:
//   tlx60_reply_fuzz -runs=100000 <scratch folder> bench/fuzz/corpus/tlx60_reply_fuzz
// (built with clang it is a libFuzzer program: it adds what it finds to the first folder, and takes
// its own flags too)

#include "tlx60/driver/IStatusResponse.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/driver/StatusResponse.h"
#include "tlx60/driver/StatusResponse109.h"
#include "tlx60/protocol/CommonKVCommand.h"
#include "tlx60/protocol/FirmwareFrame.h"
#include "utilities/HVXException.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

class ContextCommand : public KV_COMMON::CommonKVCommand {
public:
    ContextCommand() : CommonKVCommand(L"1", L"PM", nullptr) {}
    std::wstring commandText() override {
        return L"/1CPM" + std::to_wstring(ContextByte(0)) + std::to_wstring(ContextByte(1)) + L"\r";
    }
};

void readEverything(const TLX_62::IStatusResponse& response, std::uint8_t sensor) {
    const auto status = response.getInputStatus();
    (void)response.getCommandType();
    (void)status->instrumentStatus();
    (void)status->lastError();
    for (std::uint8_t bath : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2)}) {
        (void)status->trayStatus(bath);
        (void)status->trayPositionInitialized(bath);
        (void)status->traySampleIsLoaded(bath);
        (void)status->tubeSensorStatus(sensor, bath)->covered();
        (void)status->preheatStatus(TLX_62::BathEnum(bath));
        (void)status->currentTemperature(bath);
    }
    status->instrumentCommsLost();
    (void)status->instrumentStatus();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const std::wstring text(data + 1, data + size);
    try {
        switch (selector % 5) {
        case 0:
            (void)TLX60::ParseReplyFrame(text, L"1", selector);
            break;
        case 1:
            readEverything(*TLX_62::StatusResponse::create(text), selector);
            break;
        case 2:
            readEverything(*TLX_62::StatusResponse109::create(text), selector);
            break;
        case 3: {
            ContextCommand command;
            command.applyContext(text);
            (void)command.commandText();
            break;
        }
        default:
            TLX60::CheckReplyText(text);
            break;
        }
    } catch (const HVXCMN::HVXException&) {
        // Rejection is the expected answer to most inputs.
    }
    return 0;
}
