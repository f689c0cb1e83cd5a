#pragma once

#include "framework/IReplyFrameRule.h"
#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// The rule of a link whose driver brings none: the start character, the first character of the
// address text, a body and a carriage return. The body's first three characters are free (the
// instrument echoes its command code), the rest is upper-case hexadecimal, and it holds at most
// expectedReplyLength + 1 characters. The reply text is the body.
class ORVANTA_EXPORT EchoedCodeFrameRule : public IReplyFrameRule {
public:
    std::wstring replyText(std::wstring_view frame, const std::wstring& addressText,
                           std::size_t expectedReplyLength) const override;
};

} // namespace ORVANTA_CMN
