/*
 * Opens the side file and tries for its exclusive flock in the constructor, keeping the descriptor
 * until destruction on success and otherwise recording another holder or an error number.
 */
#include "appcore/database/DatabaseLock.h"

#include "platform/system/SharedFolder.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

DatabaseLock::DatabaseLock(const std::filesystem::path& database) {
    const std::string name = database.string() + ".lock";
    const platform::files::LockFileDescriptor opened = platform::files::openLockFile(name);
    m_file = opened.fd;
    if (m_file < 0) {
        m_error = opened.error;
        return;
    }
    int result = 0;
    // EINTR means a signal interrupted the call, not that the lock is taken.
    while ((result = ::flock(m_file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return;
    if (errno == EWOULDBLOCK)
        m_inUseElsewhere = true;
    else
        m_error = errno;
    ::close(m_file);
    // Makes held() false and stops the destructor closing the descriptor again.
    m_file = -1;
}

DatabaseLock::~DatabaseLock() {
    if (m_file >= 0)
        ::close(m_file); // drops the lock too
}
