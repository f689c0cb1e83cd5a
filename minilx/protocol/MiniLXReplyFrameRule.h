#pragma once

// The MiniLX reply frame as a link's frame check: the same ParseReply the driver runs, so a reply is
// checked (address, hex digits, item count) once, on the way in.

#include "framework/IReplyFrameRule.h"
#include "platform/system/Export.h"

namespace MINI_LX {

class ORVANTA_EXPORT MiniLXReplyFrameRule : public ORVANTA_CMN::IReplyFrameRule {
public:
    std::wstring replyText(std::wstring_view frame, const std::wstring& addressText,
                           std::size_t expectedReplyLength) const override;
};

} // namespace MINI_LX
