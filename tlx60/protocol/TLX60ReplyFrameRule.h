#pragma once

#include "framework/IReplyFrameRule.h"
#include "platform/system/Export.h"

namespace TLX60 {

// The TLX60 reply frame (FirmwareFrame.h) as the link's frame check: ParseReplyFrame, so every reply
// a driver of the series receives is "Q", a two-letter code and whole bytes of protocol hex digits.
class ORVANTA_EXPORT TLX60ReplyFrameRule : public ORVANTA_CMN::IReplyFrameRule {
public:
    std::wstring replyText(std::wstring_view frame, const std::wstring& addressText,
                           std::size_t expectedReplyLength) const override;
};

} // namespace TLX60
