#pragma once

#include "appcore/database/CArchiveWindow.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/WaitingRowsFile.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class Sample;

// The sample archive: the Samples table, reached on the database thread. Reads work with the
// current 61-column table and with the older 49-column one; writes use the current layout and fall
// back to the older one when the table lacks the newer columns. A row the database does not take (a
// full disk, a lock held past the busy time-out, a read-only or missing file: any failure but the
// table's refusal of the row itself) waits, in memory and in the file beside the database
// (WaitingRowsFile, taken only while this program holds the database), and is stored in order with
// the rows after it once the database takes rows again: tried before each store, every few seconds,
// and at the thread's start (the rows a previous run left in the file) and end. A row of the file is
// stored together with the database's record of its line (lineStored, WaitingFiles.h), so that a run
// that ends before the file's mark leaves it known stored, not to be stored again. A row neither the
// database nor the file took is held in memory only; it goes into the file as soon as the file takes
// it, and the instrument manager's monitors are told.
class CSampleDatabase final : public CArchiveWindow, public SampleArchive {
public:
    static constexpr UINT kStoreSample = kRequest0;
    static constexpr UINT kRetrieveSamples = kRequest1;
    static constexpr UINT kStoreSamples = kRequest2;
    static constexpr UINT kStoreWaiting = kRequest3;

    static constexpr int kMaxRows = 10'000;
    // Longer texts are cut: the table's text columns hold 255 characters.
    static constexpr std::size_t kMaxTextLength = 255;
    // Room the waiting file keeps ahead: rows of the current layout take about half of this each.
    static constexpr std::size_t kRowsAhead = 2'000;
    static constexpr std::size_t kBytesPerRow = 1'024;
    static constexpr char kWaitingFileSuffix[] = ".waiting";
    // A slice of a backlog written by the start and the retries (a store writes all before its own):
    // at most that many rows, begun within that time. The requests that came meanwhile (an
    // instrument's settings read) are answered between two slices, so that a backlog of thousands of
    // rows keeps no instrument waiting.
    static constexpr std::size_t kRowsPerSlice = 500;
    static constexpr std::chrono::milliseconds kSliceTime{40};

    CSampleDatabase();

    int retrieveSamples(ArrayOfSamples* out, SampleArchiveFilter* filter) override;
    int storeSample(Sample* sample) override;
    int storeSamples(ArrayOfSamples* samples) override;
    std::wstring whyItWaits(const Guid& sample) override;
    bool waitsInMemoryOnly(const Guid& sample) override;
    std::size_t rowsInMemoryOnly() override;

    // Any thread, once this program holds the database: the rows a previous run left in its file
    // are taken and stored, and the rows held in memory only go into the file.
    void takeWaitingFile();

    void OpenArchive() override;
    void CloseArchive() override;

protected:
    void loadTexts() override;
    LRESULT handleRequest(UINT message, LPARAM request) override;
    void retryKept() override;

private:
    struct RetrieveRequest {
        ArrayOfSamples* out;
        SampleArchiveFilter* filter;
        bool refused = false; // the filter's statement was not a query
    };

    LRESULT retrieve(RetrieveRequest& request);
    struct WaitingRow {
        APPCORE::WaitingRowsFile::Entry entry;
        std::wstring guid;
        bool inFile = false;
        off_t line = -1;          // where, when in the file
        bool fromEarlier = false; // taken from the file at the start: that run may have stored it
    };

    LRESULT storeAll(const ArrayOfSamples& samples);
    LRESULT store(const Sample& sample);
    // Keeps the row to be stored later, in the file where it can, and tells the user.
    void keepWaiting(APPCORE::WaitingRowsFile::Entry entry, const std::wstring& why);
    // Writes the waiting rows as one backlog (Backlog.h) and marks those stored in the file; tells the
    // user of them unless quietly. In slices: the oldest kRowsPerSlice at most, for kSliceTime, the
    // next slice posted behind the requests waiting while the database takes them.
    void storeWaiting(bool quietly, bool inSlices = false);
    // Posts the request that writes the next slice of the backlog.
    void postStoreWaiting();
    // The rows a previous run left in the file beside the database, before those waiting already;
    // once per start, and only while this program holds the database. The file is read on a thread
    // of its own; false while it is still being read (only when not to wait for it): nothing may use
    // the file meanwhile.
    bool takeRowsLeftInTheFile(bool wait = true);
    // Writes the rows held in memory only into the file, in order, while it takes them; how many went.
    std::size_t moveIntoTheFile();
    // Drops the database's records of the file's lines stored once the file has no row left unmarked.
    void dropLinesStoredOnceNoneWaits();
    [[noreturn]] void fail(unsigned textId, const std::wstring& text) const;

    // Statements of the two layouts (ordinals bound as ?k). Members, not function statics: the last
    // store runs as the thread ends, which may be while the process's statics go.
    const std::array<std::string, 2> m_current, m_older;

    std::wstring m_initFailedText;
    std::wstring m_readFailedText;
    std::wstring m_writeFailedText;
    std::wstring m_queryRefusedText;

    std::deque<WaitingRow> m_waiting; // database thread only; oldest first
    std::size_t m_notInFile = 0;      // database thread only: rows of m_waiting not in the file
    std::size_t m_allInFileBefore = 0; // database thread only: the rows of m_waiting before it are in the file
    std::filesystem::path m_rowsTakenFrom; // database thread only: the database whose file was taken
    std::optional<APPCORE::WaitingRowsFile> m_file; // database thread only; open once taken
    std::future<APPCORE::WaitingRowsFile::Taken> m_taking; // database thread only: m_file being read
    std::wstring m_lastRefusal;     // database thread only: why the waiting rows were last refused
    bool m_linesMayBeRecorded = false;     // database thread only: the database may hold records of lines
    bool m_earlierLinesMayBeStored = true; // database thread only: as the file was taken
    std::atomic<int> m_storesPosted{0};    // kStoreWaiting requests posted, not yet handled
    mutable std::mutex m_whyMutex;
    std::map<std::wstring, std::wstring> m_whyWaiting; // sample GUID text -> the tray line's text
    std::set<std::wstring> m_inMemoryOnly;            // sample GUID texts
};
