/*
 * Keeps the list of result rows that the archive has taken but not yet stored, and turns it into
 * the text a result line shows. A row enters through stored and leaves when why finds that it no
 * longer waits; line and inMemoryOnly read the same list. Both questions are put to the archive
 * over a copy of m_rows, so m_lock is held only for short list work.
 */
#include "appcore/instruments/WaitingRows.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/system/Format.h"

#include <algorithm>
#include <locale>

namespace APPCORE {

namespace {

constexpr unsigned kResultHeldString = 530; // "The result of sample %s %s. It is held in memory only: ..."
constexpr unsigned kTrayHeldString = 531;   // "Held until the last result is on disk"

} // namespace

std::wstring RowArchive::whyItWaits(const Guid& row) {
    SampleArchive* archive = GetSampleArchive();
    return archive ? archive->whyItWaits(row) : std::wstring();
}

bool RowArchive::waitsInMemoryOnly(const Guid& row) {
    SampleArchive* archive = GetSampleArchive();
    return archive && archive->waitsInMemoryOnly(row);
}

void RowArchive::notifyMonitors() {
    if (InstrumentManager* manager = GetInstrumentManager())
        manager->notifyMonitors();
}

// A row that does not wait is never listed, and one handed in twice is listed once. The monitors
// are told after the guard's block has ended: one that asks for the line in reply needs m_lock,
// which is not recursive.
void WaitingRows::stored(RowArchive& archive, const Guid& row) {
    if (archive.whyItWaits(row).empty())
        return;
    {
        std::lock_guard guard(m_lock);
        if (std::find(m_rows.begin(), m_rows.end(), row) == m_rows.end())
            m_rows.push_back(row);
    }
    archive.notifyMonitors();
}

std::vector<Guid> WaitingRows::rows() {
    std::lock_guard guard(m_lock);
    return m_rows;
}

void WaitingRows::forget(const std::vector<Guid>& stored) {
    if (stored.empty())
        return;
    std::lock_guard guard(m_lock);
    // Matched by value, not by position: another thread may have added or forgotten rows since the
    // copy was taken.
    std::erase_if(m_rows, [&](const Guid& row) { return std::find(stored.begin(), stored.end(), row) != stored.end(); });
}

std::wstring WaitingRows::why(RowArchive& archive) {
    // The archive stores its rows in order: the first that still waits says why the others do.
    std::vector<Guid> stored;
    std::wstring why;
    // With rows A, B and C where A is stored and B waits, A is forgotten, B's text is returned and
    // C is not asked. If none waits, the last answer was empty, and so is the result.
    for (const Guid& row : rows()) {
        why = archive.whyItWaits(row);
        if (!why.empty())
            break;
        stored.push_back(row);
    }
    forget(stored);
    return why;
}

std::wstring WaitingRows::line(RowArchive& archive, const std::wstring& text) {
    const std::wstring waits = why(archive);
    return waits.empty() ? text : text + L" \u2014 " + waits;
}

bool WaitingRows::inMemoryOnly(RowArchive& archive) {
    const std::vector<Guid> waiting = rows();
    return std::any_of(waiting.begin(), waiting.end(), [&](const Guid& row) { return archive.waitsInMemoryOnly(row); });
}

std::wstring resultHeldText(const std::wstring& sample, const std::wstring& why) {
    return platform::format::formatW(std::locale::classic(), LoadCoreString(kResultHeldString), sample, why);
}

std::wstring trayHeldText() { return LoadCoreString(kTrayHeldString); }

} // namespace APPCORE
