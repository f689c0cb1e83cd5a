#pragma once

// The Errors table of samples.mdb. Stores are queued and written by the database thread later; the
// caller never waits for them and is never told of their failure. Handed out by GetErrorArchive;
// lives until the process ends.

#include "platform/system/Export.h"

class ArrayOfExceptionInfo;
class ErrorArchiveFilter;
class ExceptionInfo;

class ORVANTA_EXPORT ErrorArchive {
public:
    // Asks the database thread to add the TubeID column to an Errors table that lacks it. Returns
    // nonzero when the request was queued.
    virtual int upgradeErrorTable() = 0;
    // Queues a copy of the record (the caller keeps its own) and returns nonzero when the database
    // thread was asked to write it. The time stored is the time the row is inserted.
    virtual int storeError(ExceptionInfo* record) = 0;
    // Appends the records of the filter's query (all rows without a filter), at most 10,000, in the
    // query's order; out is not emptied first. Blocks until done and returns nonzero; a failure
    // throws ArchiveException with the read message.
    virtual int retrieveErrors(ArrayOfExceptionInfo* out, ErrorArchiveFilter* filter) = 0;
    virtual ~ErrorArchive() = default;
};

extern "C" ORVANTA_EXPORT ErrorArchive* GetErrorArchive();
