#include "hvxports/HVXFilePort.h"

#include "hvxports/HVXPortType.h"
#include "hvxports/IPortOutputWatcher.h"
#include "hvxports/IPortWatcher.h"
#include "hvxports/PortErrors.h"
#include "platform/system/Format.h"
#include "utilities/StringUtilities.h"

#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HVXCMN {

namespace pe = porterrors;

namespace {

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
    // Closes now and reports the error a close can carry (a delayed write failure).
    void close() {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw std::system_error(errno, std::generic_category(), "close");
    }

private:
    int m_fd;
};

// Opens the file for appending, creating it when missing. The name comes from stored settings, so
// only a regular file is taken: a symbolic link is not followed (ELOOP), a FIFO does not hold the
// caller until a reader comes (O_NONBLOCK: ENXIO without one), and a device, a folder or a FIFO
// with a reader is closed again. -1 with errno set otherwise; notRegular tells that the name is
// there but no regular file.
int openForAppend(const std::string& path, bool& notRegular) {
    notRegular = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        notRegular = errno == ELOOP || errno == ENXIO || errno == EISDIR;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int cause = errno;
        ::close(fd);
        notRegular = true;
        errno = cause != 0 ? cause : EINVAL;
        return -1;
    }
    return fd;
}

constexpr char kNotRegular[] = "not a regular file (a link, a pipe, a device or a folder)";

} // namespace

HVXFilePort::HVXFilePort(const std::wstring& name)
    : m_portName(name), m_path(platform::format::wideToUtf8(name)) {
    m_writeThread = std::thread(&HVXFilePort::WriteThread, this);
}

HVXFilePort::~HVXFilePort() {
    stopWriteThread();
}

bool HVXFilePort::addPortWatcher(IPortWatcher& watcher, unsigned address) {
    auto lock =
        LockOrRaise(m_mutex, pe::resourceFailure(m_path, m_portName,
                                                 "HVXFilePort::addPortWatcher() : unable to acquire mutex",
                                                 pe::kMsgFileResource));
    if (!m_watchers.count(&watcher) && !Connect())
        return false;
    m_watchers[&watcher].address = address;
    return true;
}

void HVXFilePort::disconnect() {
    stopWriteThread();
    // What could not be written yet is given up with the port, not kept open for.
    std::size_t discarded = 0;
    {
        std::lock_guard lock(m_mutex);
        discarded = m_queue.size();
        m_queue.clear();
    }
    if (discarded != 0)
        pe::log(pe::makeError<HVXResourceException>(m_path, m_portName,
                                                    "HVXFilePort::disconnect() : output discarded",
                                                    std::to_string(discarded) + " texts not written",
                                                    pe::kMsgFileWrite));
}

unsigned HVXFilePort::getWatcherCount() const {
    auto lock =
        LockOrRaise(m_mutex, pe::resourceFailure(m_path, m_portName,
                                                 "HVXFilePort::getWatcherCount() : unable to acquire mutex",
                                                 pe::kMsgFileResource));
    return static_cast<unsigned>(m_watchers.size());
}

void HVXFilePort::getPortState(std::wstring& state) const {
    state.clear();
}

std::wstring HVXFilePort::getPortType() const {
    return portTypeName(HVXPortFile);
}

bool HVXFilePort::isAddressAvailable(unsigned) const {
    return true;
}

void HVXFilePort::removePortWatcher(IPortWatcher& watcher) {
    auto lock =
        LockOrRaise(m_mutex, pe::resourceFailure(m_path, m_portName,
                                                 "HVXFilePort::removePortWatcher() : unable to acquire mutex",
                                                 pe::kMsgFileResource));
    m_watchers.erase(&watcher);
    // A call under way into the watcher is waited for, unless it is the one asking.
    if (std::this_thread::get_id() != m_writeThread.get_id())
        m_told.wait(lock, [&] { return m_telling != &watcher; });
}

bool HVXFilePort::setMaxWatchers(unsigned) {
    return false;
}

void HVXFilePort::setPortState(const std::wstring&) {}

void HVXFilePort::allowOutput() {}

void HVXFilePort::setRetryInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(m_mutex);
    m_retryInterval = interval;
}

void HVXFilePort::setFaultHook(FaultHook hook) {
    std::lock_guard lock(m_mutex);
    m_faultHook = std::move(hook);
}

int HVXFilePort::injectedFault(bool opening) const {
    FaultHook hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_faultHook;
    }
    return hook ? hook(opening) : 0;
}

bool HVXFilePort::sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>&, bool) {
    auto lock =
        LockOrRaise(m_mutex, pe::resourceFailure(m_path, m_portName,
                                                 "HVXFilePort::sendOutput() : unable to acquire mutex",
                                                 pe::kMsgFileResource));
    // Refused, not dropped later: the caller still has the text and can offer it again.
    if (m_writerFailed || m_failing || m_stop || m_queue.size() >= kMaxQueued)
        return false;
    m_queue.push_back(WStringToString(text));
    ++m_taken;
    m_wake.notify_one();
    return true;
}

std::uint64_t HVXFilePort::outputTaken() const {
    std::lock_guard lock(m_mutex);
    return m_taken;
}

std::uint64_t HVXFilePort::outputWritten() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

bool HVXFilePort::Connect() {
    bool notRegular = false;
    FileDescriptor file(openForAppend(m_path, notRegular));
    if (notRegular) {
        const std::string caught = kNotRegular;
        pe::log(pe::makeError<HVXHardwareException>(m_path, m_portName, "HVXFilePort::Connect() : unable to connect",
                                                    pe::kCauseSystem, pe::kMsgFileNotRegular, &caught));
    }
    return file.get() >= 0;
}

void HVXFilePort::writeText(const std::string& text, bool& openFailed) const {
    openFailed = false;
    bool notRegular = false;
    if (const int fault = injectedFault(true)) {
        openFailed = true;
        throw std::system_error(fault, std::generic_category(), "open");
    }
    FileDescriptor file(openForAppend(m_path, notRegular));
    if (file.get() < 0) {
        openFailed = true;
        throw std::system_error(errno, std::generic_category(),
                                notRegular ? std::string("open: ") + kNotRegular : std::string("open"));
    }
    // Where the text starts, so that a text written in part can be taken back: the file then ends
    // in the last whole text and the retry does not follow half a text.
    const off_t start = ::lseek(file.get(), 0, SEEK_END);
    const auto cutBack = [&](const char* operation) {
        const int cause = errno;
        if (start >= 0)
            (void)!::ftruncate(file.get(), start);
        throw std::system_error(cause, std::generic_category(), operation);
    };
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        if (const int fault = injectedFault(false)) {
            if (left > 1)
                (void)!::write(file.get(), data, left / 2);
            errno = fault;
            cutBack("write");
        }
        const ssize_t written = ::write(file.get(), data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            cutBack("write");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    file.close();
}

void HVXFilePort::WriteThread() {
    // Set while the text cannot be written, so a lasting failure is logged once, not at every retry.
    bool failureLogged = false;
    try {
        for (;;) {
            std::string text;
            {
                auto lock = LockOrRaise(
                    m_mutex, pe::resourceFailure(m_path, m_portName,
                                                 "HVXFilePort::WriteThread() : unable to acquire mutex",
                                                 pe::kMsgFileWrite));
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                // The text stays queued until it is written.
                text = m_queue.front();
            }
            if (!text.empty()) {
                bool openFailed = false;
                try {
                    writeText(text, openFailed);
                } catch (const std::system_error& e) {
                    // New output is refused until the text is written, so that no caller takes for
                    // written a text that waits behind it.
                    {
                        std::lock_guard lock(m_mutex);
                        m_failing = true;
                    }
                    if (!failureLogged) {
                        const std::string caught = e.what();
                        pe::log(pe::makeError<HVXHardwareException>(
                                    m_path, m_portName,
                                    openFailed ? "HVXFilePort::WriteThread() : unable to open file"
                                               : "HVXFilePort::WriteThread() : unable to write",
                                    pe::kCauseSystem, pe::kMsgFileWrite, &caught)
                                << tagErrorCode(static_cast<std::uint32_t>(e.code().value()))
                                << tagNestedException(boost::current_exception()));
                        failureLogged = true;
                    }
                    tellWatchers(true, e.code(), openFailed);
                    // Kept at the front and tried again later, unless the port closes meanwhile.
                    std::unique_lock lock(m_mutex);
                    if (m_wake.wait_for(lock, m_retryInterval, [this] { return m_stop; }))
                        return;
                    continue;
                }
            }
            {
                std::lock_guard lock(m_mutex);
                m_queue.pop_front();
                ++m_written;
                m_failing = false;
            }
            if (failureLogged) {
                failureLogged = false;
                tellWatchers(false, {}, false);
            }
        }
    } catch (const HVXResourceException& e) {
        markWriterFailed();
        pe::log(e);
    } catch (const std::exception& e) {
        markWriterFailed();
        const std::string caught = e.what();
        pe::log(pe::makeError<HVXHardwareException>(m_path, m_portName, "HVXFilePort::WriteThread() : unable to write",
                                                    pe::kCauseStd, pe::kMsgFileWrite, &caught)
                << tagNestedException(boost::current_exception()));
    }
}

void HVXFilePort::tellWatchers(bool failing, const std::error_code& cause, bool opening) {
    for (;;) {
        IPortOutputWatcher* next = nullptr;
        {
            std::lock_guard lock(m_mutex);
            for (auto& [watcher, entry] : m_watchers) {
                if (entry.toldFailing == failing)
                    continue;
                entry.toldFailing = failing;
                if ((next = dynamic_cast<IPortOutputWatcher*>(watcher)) != nullptr) {
                    m_telling = watcher;
                    break;
                }
            }
        }
        if (!next)
            return;
        // A watcher's failure is logged and writing goes on; however the call ends, a removal waiting
        // for it goes on too.
        struct Told {
            HVXFilePort& port;
            ~Told() {
                {
                    std::lock_guard lock(port.m_mutex);
                    port.m_telling = nullptr;
                }
                port.m_told.notify_all();
            }
        } told{*this};
        try {
            if (failing)
                next->onOutputFailing(m_portName, cause, opening);
            else
                next->onOutputWritten(m_portName);
        } catch (const std::exception& e) {
            const std::string caught = e.what();
            pe::log(pe::makeError<HVXHardwareException>(m_path, m_portName,
                                                        "HVXFilePort::tellWatchers() : a watcher failed",
                                                        pe::kCauseStd, pe::kMsgFileWrite, &caught)
                    << tagNestedException(boost::current_exception()));
        }
    }
}

void HVXFilePort::markWriterFailed() {
    std::lock_guard lock(m_mutex);
    m_writerFailed = true;
}

void HVXFilePort::stopWriteThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writeThread.joinable())
        m_writeThread.join();
}

} // namespace HVXCMN
