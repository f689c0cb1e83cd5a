#pragma once

// Held while a program works on a database, so that a second program started on the same file
// (from a copied or restored data folder whose registry still names the first folder, say) is told
// instead of writing into it unawares, and so that only one program takes the rows waiting beside
// the database: an exclusive flock on the side file "<database>.lock". The system drops it with the
// descriptor, also when the program dies. The side file stays, shared by the users of the database's
// folder (platform/system/SharedFolder.h): one that nobody holds keeps out no user who may read it.

#include "platform/system/Export.h"

#include <filesystem>

class ORVANTA_EXPORT DatabaseLock {
public:
    // Tries once, without waiting.
    explicit DatabaseLock(const std::filesystem::path& database);
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    ~DatabaseLock();

    bool held() const { return m_file >= 0; }
    // Another program holds the lock. A side file that cannot be opened or locked (a folder the user
    // may only read, another user's file) proves no other program: that is not in use, nor held.
    bool inUseElsewhere() const { return m_inUseElsewhere; }
    // Why the lock could not be had when it is neither held nor in use elsewhere: the system's error
    // number of the side file's open or lock (EACCES for another user's file the user may not read).
    // Nothing is logged here: a program that tries again every few seconds tells it once.
    int error() const { return m_error; }

private:
    int m_file = -1;
    bool m_inUseElsewhere = false;
    int m_error = 0;
};
