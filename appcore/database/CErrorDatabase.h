#pragma once

#include "appcore/database/CArchiveWindow.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/database/WaitingRowsFile.h"
#include "viscocommon/ExceptionInfo.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

// The error archive: the Errors table, reached on the database thread. Stored records wait in a
// queue until the database thread writes them; whatever is still queued when the thread stops is
// written before it ends. Each drain writes its records as one backlog (Backlog.h). Records the
// file refuses (full, locked, gone) are kept, a bounded number, written first by the next drain and
// tried again every few seconds meanwhile; while this program holds the database they are kept in the file
// beside it as well (WaitingRowsFile), so that the program's end or a crash does not lose them, and
// the next start stores them once.
class CErrorDatabase final : public CArchiveWindow, public ErrorArchive {
public:
    static constexpr UINT kRetrieveErrors = kRequest0;
    static constexpr UINT kInsertQueued = kRequest1;
    static constexpr UINT kUpgradeTable = kRequest2;

    static constexpr int kMaxRows = 10'000;
    // Records kept while the file refuses them; beyond it the oldest is dropped (it was logged).
    static constexpr std::size_t kMostKept = 1'000;
    // Room the waiting file keeps ahead: a record takes about half of kBytesPerRecord.
    static constexpr std::size_t kBytesPerRecord = 512;
    static constexpr char kWaitingFileSuffix[] = ".waiting-errors";
    // Kept records written at a time by a drain that is not the thread's last (at most that many,
    // begun within that time): the requests that came meanwhile are answered between two slices.
    static constexpr std::size_t kRecordsPerSlice = 500;
    static constexpr std::chrono::milliseconds kSliceTime{40};

    int upgradeErrorTable() override;
    int storeError(ExceptionInfo* record) override;
    int retrieveErrors(ArrayOfExceptionInfo* out, ErrorArchiveFilter* filter) override;

    // Any thread, once this program holds the database: the records a previous run left in its file
    // are taken and stored, and those kept in memory only go into the file.
    void takeWaitingFile();

    void OpenArchive() override;
    void CloseArchive() override;

protected:
    void retryKept() override;
    void loadTexts() override;
    LRESULT handleRequest(UINT message, LPARAM request) override;

private:
    struct RetrieveRequest {
        ArrayOfExceptionInfo* out;
        ErrorArchiveFilter* filter;
        bool refused = false; // the filter's statement was not a query
    };

    struct KeptRecord {
        APPCORE::WaitingRowsFile::Entry entry; // the values the insert binds
        bool logged;              // written to the exception log when first kept
        bool inFile = false;      // in the file beside the database
        off_t line = -1;          // where, when in the file
        bool fromEarlier = false; // taken from the file at the start: a run may have stored it already
        std::int64_t occurrence = 0; // of an earlier run's: the equal records the file held up to it
    };

    LRESULT retrieve(RetrieveRequest& request);
    // Writes the kept records, then the queued ones; while more than most are kept, only the oldest
    // most of them, the next slice posted behind the requests that came meanwhile.
    void insertQueued(std::size_t most = kRecordsPerSlice);
    // Posts the request that drains the queue.
    bool postInsertQueued();
    // Keeps the record for the next drain (why: what refused it), the oldest dropped past kMostKept.
    void keep(KeptRecord kept, const std::string& why);
    // The records a previous run left in the file beside the database, before those kept already;
    // once per start, and only while this program holds the database.
    void takeRecordsLeftInTheFile();
    // The records kept in memory only into the file, in order, while it takes them.
    void moveIntoTheFile();
    void upgrade();

    std::mutex m_queueMutex;
    std::deque<ExceptionInfo> m_queue; // oldest first
    std::deque<KeptRecord> m_kept;     // database thread only; oldest first
    std::atomic<int> m_drainsPosted{0}; // kInsertQueued requests posted, not yet handled
    std::filesystem::path m_recordsTakenFrom;       // database thread only
    std::optional<APPCORE::WaitingRowsFile> m_file; // database thread only; open once taken

    std::wstring m_initFailedText;
    std::wstring m_readFailedText;
    std::wstring m_writeFailedText;
    std::wstring m_queryRefusedText;
};
