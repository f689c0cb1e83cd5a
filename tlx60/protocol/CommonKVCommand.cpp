/*
 * Adds to the command base a list of context bytes, parsed from text, that derived commands read
 * by position when they build their line. Contexts must be applied before commandText; repeated
 * calls extend the list, so the first byte given stays the element.
 */
#include "tlx60/protocol/CommonKVCommand.h"

#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

namespace KV_COMMON {

namespace {

constexpr unsigned kLargestContextNumber = 0xFF;

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// A decimal number from 0 to 255 with optional blanks around it; anything else is refused rather
// than cut to a byte, so a bad context can never address another element.
bool parseContextNumber(const std::wstring& piece, std::uint8_t& value) {
    std::size_t begin = 0;
    std::size_t end = piece.size();
    while (begin < end && isBlank(piece[begin]))
        ++begin;
    while (end > begin && isBlank(piece[end - 1]))
        --end;
    // An empty or all-blank piece is refused, not read as 0, which would name bath 0.
    if (begin == end)
        return false;
    unsigned number = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (piece[i] < L'0' || piece[i] > L'9')
            return false;
        number = number * 10 + unsigned(piece[i] - L'0');
        // Testing after each digit also prevents overflow: number is at most 255 before the next
        // step, so it never exceeds 2559 however long the piece is.
        if (number > kLargestContextNumber)
            return false;
    }
    value = std::uint8_t(number);
    return true;
}

} // namespace

CommonKVCommand::CommonKVCommand(const std::wstring& addressText, const std::wstring& code,
                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, code, std::move(client)) {}

unsigned CommonKVCommand::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned CommonKVCommand::responseTimeout() {
    return kResponseTimeout;
}

void CommonKVCommand::applyContext(const std::wstring& context) {
    if (context.empty())
        return;
    std::vector<std::wstring> pieces;
    HVXCMN::ParseStringW(context, L',', pieces);
    // Collected separately so that a bad later piece, as in "1,300", throws before m_contextBytes
    // is touched.
    std::vector<std::uint8_t> bytes;
    for (const std::wstring& piece : pieces) {
        std::uint8_t value = 0;
        if (!parseContextNumber(piece, value))
            BOOST_THROW_EXCEPTION(
                HVXCMN::HVXInvalidArgumentException("KV_COMMON::CommonKVCommand::applyContext() : '" +
                                                    HVXCMN::WStringToString(context) +
                                                    "' is not a list of numbers from 0 to 255.")
                << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
        bytes.push_back(value);
    }
    m_contextBytes.insert(m_contextBytes.end(), bytes.begin(), bytes.end());
}

std::uint8_t CommonKVCommand::ContextByte(std::size_t position) const {
    // After the context "1", position 0 gives 1 and position 1 gives kNoContext.
    return position < m_contextBytes.size() ? m_contextBytes[position] : kNoContext;
}

} // namespace KV_COMMON
