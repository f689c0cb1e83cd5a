#pragma once

// Second interface of a test action whose stored result rows may wait to be stored (the database
// refuses rows for now): its line says so until they are stored, and its tray does not begin the
// next sample while one of them is held in memory only. Any thread.

#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

class ORVANTA_EXPORT IWaitingResults {
public:
    virtual ~IWaitingResults() = default;
    // The text as the action's line shows it: while one of its rows waits, followed by why.
    virtual std::wstring waitingLine(const std::wstring& text) = 0;
    // Why the first of its rows that still wait waits; empty when none does.
    virtual std::wstring whyResultsWait() = 0;
    // Whether one of them is held in memory only (the program's end would lose it).
    virtual bool resultsInMemoryOnly() = 0;
    // Tells the error monitor that the tray holds its next sample until the action's result is on
    // disk, with why; not the action's error.
    virtual void reportResultsHeld() = 0;
};

} // namespace KV_COMMON
