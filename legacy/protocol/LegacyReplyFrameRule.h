#pragma once

// The legacy reply frame as a link's frame check: ParseReplyFrame, so a reply is checked (address,
// hex digits, item count) once, on the way in. The reply text is the echo and data as received.

#include "framework/IReplyFrameRule.h"
#include "platform/system/Export.h"

namespace LX_41 {

class ORVANTA_EXPORT LegacyReplyFrameRule : public ORVANTA_CMN::IReplyFrameRule {
public:
    std::wstring replyText(std::wstring_view frame, const std::wstring& addressText,
                           std::size_t expectedReplyLength) const override;
};

} // namespace LX_41
