#pragma once

// Observer of tray progress. Calls come on the instrument's worker threads: an implementation that
// touches windows posts itself a message. Not owned by the instrument that calls it.

#include <string>

class TrayWatcher {
public:
    virtual void trayStarted(int tray) = 0;
    virtual void trayFinished(int tray) = 0;
    virtual void sampleFinished(int tray, int sample) = 0;
    virtual void sampleStarted(int tray, int sample) = 0;
    virtual void sampleStatus(int tray, int sample, std::wstring status) = 0;
    virtual void sampleUpdated(int tray, int sample) = 0;

protected:
    // Never deleted through this interface.
    ~TrayWatcher() = default;
};
