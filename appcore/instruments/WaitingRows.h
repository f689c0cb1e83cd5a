#pragma once

// The result rows an instrument's action handed to the sample archive that waited to be stored (the
// database refused rows for now, its disk full, say), followed until the archive has stored them:
// what the action's line says meanwhile, and whether one of them is held in memory only, which holds
// the tray's next sample. The families share it; each asks the archive through a RowArchive.
//
// Threads: any; a WaitingRows guards itself and asks the archive with no lock of its own held.

#include "appcore/database/Guid.h"
#include "platform/system/Export.h"

#include <mutex>
#include <string>
#include <vector>

namespace APPCORE {

// What a WaitingRows asks of the sample archive about a row it keeps to store later, and whom it
// tells of a line that changed. By default the core's sample archive (GetSampleArchive) and the
// instrument manager's monitors; tests answer for them.
class ORVANTA_EXPORT RowArchive {
public:
    virtual ~RowArchive() = default;
    // The user's text saying that the row waits, and why ("waits to be stored: ..."); empty once it
    // is stored, and for any other row.
    virtual std::wstring whyItWaits(const Guid& row);
    // Whether the row is held in memory only: neither the database nor the file beside it took it.
    virtual bool waitsInMemoryOnly(const Guid& row);
    // The windows look at the result lines again.
    virtual void notifyMonitors();
};

class ORVANTA_EXPORT WaitingRows {
public:
    // After the archive took the row: kept while the archive says that it waits, and then the
    // windows are told at once, so that the line says so from that moment on.
    void stored(RowArchive& archive, const Guid& row);
    // Why the first of the rows that still wait waits; empty when none does. The rows the archive
    // has stored meanwhile are forgotten.
    std::wstring why(RowArchive& archive);
    // The text as a result line shows it: while a row waits, followed by why.
    std::wstring line(RowArchive& archive, const std::wstring& text);
    // Whether one of the rows is held in memory only.
    bool inMemoryOnly(RowArchive& archive);

private:
    std::vector<Guid> rows();
    void forget(const std::vector<Guid>& stored);

    std::mutex m_lock;
    std::vector<Guid> m_rows; // in the order they were stored
};

// While a tray holds its next sample because the result of the sample before is held in memory
// only: the error monitor's text (the sample as recordedSampleName names it, and why it waits) and
// the tray's status line (short: it fits the status boxes), in the user's language.
ORVANTA_EXPORT std::wstring resultHeldText(const std::wstring& sample, const std::wstring& why);
ORVANTA_EXPORT std::wstring trayHeldText();

} // namespace APPCORE
