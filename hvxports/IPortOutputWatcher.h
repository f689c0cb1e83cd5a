#pragma once

#include "platform/system/Export.h"

#include <string>
#include <system_error>

namespace HVXCMN {

// A second face of a port watcher that must know when the port cannot write the output it took (a
// file port whose file cannot be opened or written) and when it writes again. When a registered
// IPortWatcher also implements this interface the port tells it once when its writes start failing
// (and a watcher registered meanwhile at the next failed try) and once when a text is written again.
// The calls come from the port's write thread with no lock of the port held; removePortWatcher
// waits for a call under way, so a watcher must not wait there for its own removal.
class ORVANTA_EXPORT IPortOutputWatcher {
public:
    virtual ~IPortOutputWatcher() = default;
    // portName: the port's name; cause: the system's error, opening tells whether the file could not
    // be opened (else it could not be written).
    virtual void onOutputFailing(const std::wstring& portName, const std::error_code& cause, bool opening) = 0;
    virtual void onOutputWritten(const std::wstring& portName) = 0;
};

} // namespace HVXCMN
