#pragma once

// Held while the program works on a database, so that a second program started on the same file
// (from a copied or restored data folder whose registry still names the first folder, say) is told
// instead of writing into it unawares: an exclusive flock on the side file "<database>.lock". The
// system drops it with the descriptor, also when the program dies. The side file stays.

#include <filesystem>

class DatabaseLock {
public:
    // Tries once, without waiting.
    explicit DatabaseLock(const std::filesystem::path& database);
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    ~DatabaseLock();

    // Another program holds the lock. A side file that cannot be made (a folder the user may only
    // read) proves no other program: that is not in use.
    bool inUseElsewhere() const { return m_inUseElsewhere; }

private:
    int m_file = -1;
    bool m_inUseElsewhere = false;
};
