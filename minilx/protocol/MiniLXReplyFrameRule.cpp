/*
 * Validates a reply by running ParseReply for its exceptions alone, then returns the bare text.
 */
#include "minilx/protocol/MiniLXReplyFrameRule.h"

#include "minilx/protocol/MiniLXFrame.h"
#include "utilities/HVXException.h"

namespace MINI_LX {

std::wstring MiniLXReplyFrameRule::replyText(std::wstring_view frame, const std::wstring& addressText,
                                             std::size_t) const {
    if (addressText.empty())
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException("MINI_LX::MiniLXReplyFrameRule : no address."));
    (void)ParseReply(frame, addressText.front());
    // ParseReply has thrown for a malformed frame by now; "-1QTR0102" plus carriage return yields
    // "QTR0102".
    return std::wstring(frame.substr(2, frame.size() - 3));
}

} // namespace MINI_LX
