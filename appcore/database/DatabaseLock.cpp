#include "appcore/database/DatabaseLock.h"

#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

void logFailure(const std::string& what, const std::string& name, int error) noexcept try {
    HVXCMN::GetExceptionLogger().logException(
        HVXCMN::HVXArchiveException("cannot " + what + " " + name + ": " + std::strerror(error)));
} catch (...) {
}

} // namespace

DatabaseLock::DatabaseLock(const std::filesystem::path& database) {
    const std::string name = database.string() + ".lock";
    m_file = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_file < 0) {
        logFailure("open", name, errno);
        return;
    }
    int result = 0;
    while ((result = ::flock(m_file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return;
    const int error = errno;
    if (error == EWOULDBLOCK)
        m_inUseElsewhere = true;
    else
        logFailure("lock", name, error);
    ::close(m_file);
    m_file = -1;
}

DatabaseLock::~DatabaseLock() {
    if (m_file >= 0)
        ::close(m_file); // drops the lock too
}
