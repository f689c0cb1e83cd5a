/*
 * Checks a reply by running the full frame parser, then hands on the text between address and end
 * character.
 */
#include "legacy/protocol/LegacyReplyFrameRule.h"

#include "legacy/protocol/LegacyFrame.h"
#include "utilities/HVXException.h"

namespace LX_41 {

std::wstring LegacyReplyFrameRule::replyText(std::wstring_view frame, const std::wstring& addressText,
                                             std::size_t) const {
    if (addressText.empty())
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException("LX_41::LegacyReplyFrameRule : no address."));
    (void)ParseReplyFrame(frame, addressText.front());
    // Cannot underflow: ParseReplyFrame has already thrown for frames under three characters.
    return std::wstring(frame.substr(2, frame.size() - 3));
}

} // namespace LX_41
