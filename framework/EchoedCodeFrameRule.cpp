/*
 * Checks a received frame step by step and cuts the body out of it, throwing a conversion
 * exception at the first rule broken. The length check comes first because the later steps index
 * into the frame.
 */
#include "framework/EchoedCodeFrameRule.h"

#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

namespace ORVANTA_CMN {

namespace {

// Every reply body starts with the command code the instrument echoes; those characters are free.
constexpr std::size_t kEchoedCodeLength = 3;
constexpr wchar_t kFrameEnd = L'\r';

[[noreturn]] void reject(const char* why) {
    BOOST_THROW_EXCEPTION(
        HVXCMN::HVXConversionException(std::string("ORVANTA_CMN::EchoedCodeFrameRule : ") + why + "."));
}

} // namespace

std::wstring EchoedCodeFrameRule::replyText(std::wstring_view frame, const std::wstring& addressText,
                                            std::size_t expectedReplyLength) const {
    if (frame.size() < 3 || frame.back() != kFrameEnd)
        reject("no whole frame");
    if (addressText.empty() || frame[1] != addressText.front())
        reject("another instrument's address");
    // Drops two characters in front and one behind: "/3QST0A" plus carriage return has 8
    // characters, so 5 remain, "QST0A".
    const std::wstring_view body = frame.substr(2, frame.size() - 3);
    if (body.size() > expectedReplyLength + 1)
        reject("a body longer than the reply expected");
    // A body of three characters or fewer skips this loop.
    for (std::size_t i = kEchoedCodeLength; i < body.size(); ++i)
        if (HVXCMN::HexDigitValue(body[i]) < 0)
            reject("a body that is not upper-case hexadecimal");
    return std::wstring(body);
}

} // namespace ORVANTA_CMN
