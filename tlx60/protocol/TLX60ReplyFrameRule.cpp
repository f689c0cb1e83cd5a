/*
 * Forwards the link's frame check to ParseReplyFrame with its arguments unchanged; the rule keeps
 * no state of its own.
 */
#include "tlx60/protocol/TLX60ReplyFrameRule.h"

#include "tlx60/protocol/FirmwareFrame.h"

namespace TLX60 {

std::wstring TLX60ReplyFrameRule::replyText(std::wstring_view frame, const std::wstring& addressText,
                                            std::size_t expectedReplyLength) const {
    return ParseReplyFrame(frame, addressText, expectedReplyLength);
}

} // namespace TLX60
