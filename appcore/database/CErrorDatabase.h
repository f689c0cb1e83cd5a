#pragma once

#include "appcore/database/CArchiveWindow.h"
#include "appcore/database/ErrorArchive.h"
#include "viscocommon/ExceptionInfo.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

// The error archive: the Errors table, reached on the database thread. Stored records wait in a
// queue until the database thread writes them; whatever is still queued when the thread stops is
// written before it ends. Each drain writes its records in one transaction. Records the file refuses
// (full, locked, gone) are kept, a bounded number, written first by the next drain and tried again
// every few seconds meanwhile.
class CErrorDatabase final : public CArchiveWindow, public ErrorArchive {
public:
    static constexpr UINT kRetrieveErrors = kRequest0;
    static constexpr UINT kInsertQueued = kRequest1;
    static constexpr UINT kUpgradeTable = kRequest2;

    static constexpr int kMaxRows = 10'000;
    // Records kept while the file refuses them; beyond it the oldest is dropped (it was logged).
    static constexpr std::size_t kMostKept = 1'000;

    int upgradeErrorTable() override;
    int storeError(ExceptionInfo* record) override;
    int retrieveErrors(ArrayOfExceptionInfo* out, ErrorArchiveFilter* filter) override;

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
        ExceptionInfo record;
        bool logged; // written to the exception log when first kept
    };

    LRESULT retrieve(RetrieveRequest& request);
    void insertQueued();
    // Keeps the record for the next drain (why: what refused it), the oldest dropped past kMostKept.
    void keep(KeptRecord kept, const std::string& why);
    void upgrade();

    std::mutex m_queueMutex;
    std::deque<ExceptionInfo> m_queue; // oldest first
    std::deque<KeptRecord> m_kept;     // database thread only; oldest first

    std::wstring m_initFailedText;
    std::wstring m_readFailedText;
    std::wstring m_writeFailedText;
    std::wstring m_queryRefusedText;
};
