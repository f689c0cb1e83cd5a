#pragma once

#include "platform/system/Export.h"

#include <string>

namespace HVXCMN {

// Receives all of a port's input. A port calls onNewInput with each piece of text as it arrives,
// unframed: a piece may hold part of a reply or several replies. The call comes from a thread of the
// port (or of its simulated device), never from the thread that sends output, so a watcher guards its
// own state. The port never owns a watcher; a watcher removes itself before it is destroyed.
class ORVANTA_EXPORT IPortWatcher {
public:
    virtual ~IPortWatcher() = default;
    virtual void onNewInput(const std::wstring& input) = 0;
};

} // namespace HVXCMN
