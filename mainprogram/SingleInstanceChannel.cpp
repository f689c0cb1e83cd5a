#include "mainprogram/SingleInstanceChannel.h"

#include "platform/system/Format.h"
#include "platform/system/SharedFolder.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

Q_LOGGING_CATEGORY(instanceLog, "orvanta.instance")

constexpr int kBacklog = 4;
// The answer's one line: a display's name, cut at this length.
constexpr std::size_t kMaxAnswer = 256;

// Closes a descriptor at the end of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string SingleInstanceChannel::thisScreen() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* display = std::getenv(name); display && *display)
            return display;
    return QGuiApplication::platformName().toStdString();
}

SingleInstanceChannel::SingleInstanceChannel(std::wstring_view className, const std::filesystem::path& folder,
                                             std::string screen)
    : m_screen(screen.substr(0, kMaxAnswer)), m_socketName(platform::format::wideToUtf8(className) + ".socket"),
      m_lockName(platform::format::wideToUtf8(className) + ".lock") {
    m_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + folder.string());
    // Shared by the users of a shared data folder: another user's lock file left by an earlier run
    // must not keep this one from starting.
    const platform::files::LockFileDescriptor lock = platform::files::openLockFile(folder / m_lockName);
    m_lock = lock.fd;
    if (m_lock < 0) {
        const int error = lock.error;
        ::close(m_folder);
        throw std::system_error(error, std::generic_category(), "cannot open " + (folder / m_lockName).string());
    }
}

SingleInstanceChannel::~SingleInstanceChannel() {
    m_notifier.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlinkat(m_folder, m_socketName.c_str(), 0);
    }
    ::close(m_lock); // drops the lock too
    ::close(m_folder);
}

// Through the folder's descriptor: sun_path holds only 107 bytes, a data folder's path may be longer.
std::string SingleInstanceChannel::socketAddress() const {
    return "/proc/self/fd/" + std::to_string(m_folder) + "/" + m_socketName;
}

void SingleInstanceChannel::takeLock() {
    if (m_locked)
        return;
    while (::flock(m_lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            qCWarning(instanceLog) << "cannot lock" << m_lockName.c_str() << ":" << std::strerror(errno);
            return;
        }
    }
    m_locked = true;
}

void SingleInstanceChannel::releaseLock() {
    if (m_locked)
        ::flock(m_lock, LOCK_UN);
    m_locked = false;
}

bool SingleInstanceChannel::findRunning() {
    // The running copy may hold the lock while it registers; it is not held for long.
    takeLock();
    sockaddr_un address;
    if (!makeAddress(socketAddress(), address))
        return false;
    FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (peer.get() < 0 || ::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false; // no socket, or one left by a copy that died
    releaseLock();

    // A copy runs. Its answer tells that the window is in front, and on which display; without it,
    // it still runs.
    m_runningScreen.clear();
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    std::string answer;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{peer.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        char part[64];
        const ssize_t got = ready == 1 ? ::recv(peer.get(), part, sizeof part, 0) : -1;
        if (got <= 0)
            break; // no answer in time, or the copy closed the connection
        answer.append(part, std::size_t(got));
        if (const auto end = answer.find('\n'); end != std::string::npos) {
            m_runningScreen = answer.substr(0, end);
            break;
        }
        if (answer.size() > kMaxAnswer)
            break;
    }
    if (m_runningScreen.empty())
        qCWarning(instanceLog) << "the running copy did not answer";
    return true;
}

bool SingleInstanceChannel::registerClass(std::function<void()> activate) {
    if (m_listener >= 0)
        return false;
    takeLock();
    sockaddr_un address;
    if (!makeAddress(socketAddress(), address)) {
        releaseLock();
        return false;
    }
    ::unlinkat(m_folder, m_socketName.c_str(), 0); // nobody answered on it
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), kBacklog) != 0) {
        qCWarning(instanceLog) << "cannot listen on" << m_socketName.c_str() << ":" << std::strerror(errno);
        releaseLock();
        return false;
    }
    m_listener = listener.release();
    releaseLock();
    m_activate = std::move(activate);
    m_notifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { onConnection(); });
    return true;
}

void SingleInstanceChannel::onConnection() {
    for (;;) {
        FileDescriptor peer(::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (peer.get() < 0)
            return; // nothing more waiting
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            credentials.uid != ::getuid()) {
            qCWarning(instanceLog) << "refused a request of another user";
            continue;
        }
        if (m_activate)
            m_activate();
        const std::string answer = m_screen + '\n';
        ::send(peer.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    }
}
