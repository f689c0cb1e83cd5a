#pragma once

// Base of the archives: a hidden window on the database thread that takes the archive's requests.
// Other threads send (wait for the answer) or post (return at once) a request message with the
// address of a request record; the database thread handles one request at a time, in order, so
// every database change is serialised.
//
// A handler answers nonzero on success and 0 on failure; an exception it lets escape is answered 0
// as well. A request to an archive whose window does not exist (database thread not started, or
// stopped) answers 0 at once.

#include "platform/database/Connection.h"
#include "platform/database/Statement.h"
#include "platform/system/Messages.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

class CArchiveWindow {
public:
    using UINT = platform::messages::UINT;
    using LPARAM = platform::messages::LPARAM;
    using LRESULT = platform::messages::LRESULT;

    // The request numbers; each archive gives them its own meanings.
    static constexpr UINT kRequest0 = 38400;
    static constexpr UINT kRequest1 = 38401;
    static constexpr UINT kRequest2 = 38402;
    static constexpr UINT kRequest3 = 38403;

    CArchiveWindow() = default;
    CArchiveWindow(const CArchiveWindow&) = delete;
    CArchiveWindow& operator=(const CArchiveWindow&) = delete;
    virtual ~CArchiveWindow() = default;

    // Database thread: loads the archive's message texts and creates its window unless it exists.
    virtual void OpenArchive();
    // Database thread, once its loop has ended and before its windows go: finish posted work.
    virtual void CloseArchive() {}
    // Any thread but the database thread: whether this program may change the database now, that is
    // it holds the file and the file is brought up to this release's schema (which this asks the
    // database thread to try again while it is not). False while the thread does not run or the file
    // cannot be opened.
    bool databaseTakesChanges() const;

protected:
    // Database thread: loads the message texts into members.
    virtual void loadTexts() = 0;
    // Database thread: handles one request message.
    virtual LRESULT handleRequest(UINT message, LPARAM request) = 0;

    LRESULT send(UINT message, const void* request) const;
    bool post(UINT message) const;

    // Database thread: while on, retryKept runs every kRetryPeriod, for an archive whose backlog
    // (Backlog.h) waits for the file to take rows again.
    void retryLater(bool on);
    static constexpr std::chrono::milliseconds kRetryPeriod{3000};
    // Database thread, on the retry timer: writes the backlog.
    virtual void retryKept() {}

public:
    // Database thread: the connection to samples.mdb in the archive directory, by absolute path.
    // It stays open between requests (each request still runs its own transactions); before it is
    // handed out, the file is looked at again: one that was deleted, emptied or replaced by another
    // file, or an archive directory that changed, drops it and the file there is opened anew.
    // Throws platform::database::DatabaseError when the file cannot be opened.
    static platform::database::Connection& openDatabase();
    // Database thread: while this program holds the database but changes are refused because the
    // file could not be brought up to this release's schema, the engine's code of that failure (the
    // real cause of a write refused as read-only then).
    static std::optional<int> upgradeFailure();
    // Database thread, when it ends: closes the connection that openDatabase keeps.
    static void closeDatabase() noexcept;
    // Database thread, after openDatabase: a statement of fixed text prepared once on that connection
    // and kept with it until it closes or the file's schema changes. Bindings and a finished run are
    // left behind: reset and bind before each use. Throws platform::database::DatabaseError.
    static platform::database::Statement& cachedStatement(const std::string& sql);
    // Database thread, after openDatabase: the same for queries whose text varies (the filters'), of
    // which only the kKeptQueries used last are kept. A query is used by one request at a time: the
    // caller resets it before its request ends, so that it holds no read open. A query kept from
    // before a change of the file's schema is prepared again by its first step, so its result's
    // columns are to be looked up once it has given a row.
    static platform::database::Statement& cachedQuery(const std::string& sql);
    static constexpr std::size_t kKeptQueries = 16;

private:
    // Asked of every archive's window by databaseTakesChanges.
    static constexpr UINT kAskTakesChanges = 38404;

    // Written on the database thread before it reports ready; read by senders after that.
    std::atomic<platform::messages::Window> m_window{nullptr};
    bool m_retrying = false; // database thread only
};
