#pragma once

#include "platform/system/Export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ORVANTA_CMN {

// What an instrument family's reply frame looks like. The link collects the characters from the
// response start character up to and including the next carriage return and asks the rule whether
// that is a reply of this instrument; each family brings its own rule, so a reply is checked once, on
// the way in. Called on the transport's input thread with the link's lock held: a rule keeps no state
// and must not call back into the link.
class ORVANTA_EXPORT IReplyFrameRule {
public:
    virtual ~IReplyFrameRule() = default;

    // frame: one whole frame, start character and carriage return included. addressText: the
    // instrument's address as the link knows it now. expectedReplyLength: that of the command in
    // flight. Returns the reply text handed to the command's client; throws (an HVXCMN::HVXException
    // or another std::exception) when the frame is none this instrument sends, and the link drops it.
    virtual std::wstring replyText(std::wstring_view frame, const std::wstring& addressText,
                                   std::size_t expectedReplyLength) const = 0;
};

} // namespace ORVANTA_CMN
