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
#include "platform/system/Messages.h"

#include <atomic>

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

protected:
    // Database thread: loads the message texts into members.
    virtual void loadTexts() = 0;
    // Database thread: handles one request message.
    virtual LRESULT handleRequest(UINT message, LPARAM request) = 0;

    LRESULT send(UINT message, const void* request) const;
    bool post(UINT message) const;

    // A new connection to samples.mdb in the archive directory, by absolute path.
    // Throws platform::database::DatabaseError when the file cannot be opened.
    static platform::database::Connection openDatabase();

private:
    // Written on the database thread before it reports ready; read by senders after that.
    std::atomic<platform::messages::Window> m_window{nullptr};
};
