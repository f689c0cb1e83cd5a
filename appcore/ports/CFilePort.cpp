/*
 * Queues texts in memory and lets one thread append them to the file in the order they came.
 * SendText only adds to m_output and wakes run, which converts the front text, writes it with
 * m_listLock released and removes it once the write is complete. After a failure the text stays at
 * the front for the next try. Where both locks are held, m_listLock is taken before m_fileLock.
 */
#include "appcore/ports/CFilePort.h"

#include "appcore/ports/AnsiText.h"
#include "platform/system/Format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

CFilePort::CFilePort(std::wstring path) : m_path(std::move(path)) {
    m_thread = std::thread([this] { run(); });
}

CFilePort::~CFilePort() {
    {
        // Set under the lock, so that the thread cannot miss the wake-up between testing m_stop
        // and starting to wait.
        std::lock_guard list(m_listLock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::wstring CFilePort::GetPortType() {
    return L"File Port";
}

int CFilePort::openFile() const {
    const std::string path = platform::format::wideToUtf8(m_path);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

void CFilePort::GetSettings(std::wstring& settings) {
    settings.clear();
}

bool CFilePort::SendText(std::wstring text) {
    {
        std::lock_guard list(m_listLock);
        m_output.push_back(std::move(text));
    }
    m_wake.notify_all();
    return true;
}

bool CFilePort::AddWatcher(PortWatcher* watcher, int address) {
    std::lock_guard list(m_listLock);
    if (m_watchers.contains(watcher))
        return true;
    {
        // A trial opening: it creates the file if need be and shows that the path can be written
        // before the watcher is listed.
        std::lock_guard file(m_fileLock);
        const int fd = openFile();
        if (fd < 0)
            return false;
        ::close(fd);
    }
    m_watchers.add(watcher, address);
    return true;
}

bool CFilePort::RemoveWatcher(PortWatcher* watcher) {
    std::lock_guard list(m_listLock);
    return m_watchers.remove(watcher);
}

int CFilePort::GetWatcherCount() {
    std::lock_guard list(m_listLock);
    // Texts still queued after the last watcher has left count as 2, so the port does not look
    // unused while it has output to write.
    if (m_watchers.empty() && !m_output.empty())
        return 2;
    return m_watchers.size();
}

void CFilePort::run() {
    std::unique_lock list(m_listLock);
    while (!m_stop) {
        if (m_output.empty()) {
            m_wake.wait(list);
            continue;
        }
        const std::string bytes = APPCORE::toAnsi(m_output.front());
        list.unlock();
        bool written = false;
        {
            std::lock_guard file(m_fileLock);
            const int fd = openFile();
            if (fd >= 0) {
                std::size_t done = 0;
                while (done < bytes.size()) {
                    // write may take fewer bytes than asked, so the loop goes on from done; an
                    // interrupting signal only repeats the call.
                    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    done += static_cast<std::size_t>(n);
                }
                const bool closed = ::close(fd) == 0;
                // close can be the first to report a failed write, so it has a say in whether the
                // text counts as written.
                written = done == bytes.size() && closed;
            }
        }
        list.lock();
        if (written) {
            if (!m_output.empty())
                m_output.pop_front();
        } else {
            m_wake.wait_for(list, kRetryPause, [this] { return m_stop; });
        }
    }
}
