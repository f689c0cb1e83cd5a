#include "framework/EchoedCodeFrameRule.h"

#include "utilities/HVXException.h"

namespace ORVANTA_CMN {

namespace {

// Every reply body starts with the command code the instrument echoes; those characters are free.
constexpr std::size_t kEchoedCodeLength = 3;
constexpr wchar_t kFrameEnd = L'\r';

bool isReplyHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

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
    const std::wstring_view body = frame.substr(2, frame.size() - 3);
    if (body.size() > expectedReplyLength + 1)
        reject("a body longer than the reply expected");
    for (std::size_t i = kEchoedCodeLength; i < body.size(); ++i)
        if (!isReplyHexDigit(body[i]))
            reject("a body that is not upper-case hexadecimal");
    return std::wstring(body);
}

} // namespace ORVANTA_CMN
