/*
 * Sends queued texts to a printer device from a thread of its own. AddWatcher opens and locks the
 * device, SendText accepts text only while it is open, and run writes the front text and removes
 * it once it is written whole. The device is closed when neither texts nor watchers are left, so
 * text accepted before the last watcher went is still tried. m_listLock guards the queue and the
 * watchers, m_deviceLock the descriptor.
 */
#include "appcore/ports/CParallelPort.h"

#include "appcore/ports/AnsiText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <optional>

namespace {

// Goes on after a short write or an interrupting signal. On false, some of the bytes may already
// have gone out.
bool writeAll(int device, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(device, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

CParallelPort::CParallelPort(std::wstring name) : m_name(std::move(name)) {
    m_thread = std::thread([this] { run(); });
}

CParallelPort::~CParallelPort() {
    {
        std::lock_guard list(m_listLock);
        m_stop = true;
    }
    m_wake.notify_all();
    // Joined before the device is closed, so the thread cannot be writing to the descriptor at
    // that moment.
    m_thread.join();
    std::lock_guard device(m_deviceLock);
    closeDevice();
}

std::wstring CParallelPort::GetPortType() {
    return L"Parallel Port";
}

// "LPT1" gives "/dev/lp0" and "lpt12" gives "/dev/lp11", since the system counts from 0; "LPT",
// "LPT0" and "LPT1x" give an empty path.
std::string CParallelPort::devicePath(const std::wstring& name) {
    if (name.size() < 4 || std::towupper(name[0]) != L'L' || std::towupper(name[1]) != L'P' ||
        std::towupper(name[2]) != L'T')
        return {};
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        // The bound is tested before a further digit is taken, which keeps the number from
        // overflowing: "LPT999" passes, while "LPT1000" fails at its last digit, with number at
        // 100.
        if (name[i] < L'0' || name[i] > L'9' || number > 99)
            return {};
        number = number * 10 + (name[i] - L'0');
    }
    if (number < 1)
        return {};
    return "/dev/lp" + std::to_string(number - 1);
}

bool CParallelPort::openDevice() {
    const std::string path = devicePath(m_name);
    if (path.empty())
        return false;
    const int device = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (device < 0)
        return false;
    // Fails at once instead of waiting when another opening of the device holds the lock. The lock
    // lasts until this descriptor is closed, and it is noticed only by those who also use flock.
    if (::flock(device, LOCK_EX | LOCK_NB) != 0) {
        ::close(device);
        return false;
    }
    m_device = device;
    return true;
}

void CParallelPort::closeDevice() {
    if (m_device >= 0) {
        ::close(m_device);
        m_device = -1;
    }
}

bool CParallelPort::Configure(std::wstring) {
    // The device has nothing to set up here.
    return true;
}

void CParallelPort::GetSettings(std::wstring& settings) {
    std::lock_guard device(m_deviceLock);
    // While the device is closed the caller's text is left as it was.
    if (m_device >= 0)
        settings = m_settings;
}

bool CParallelPort::SendText(std::wstring text) {
    {
        // Held from the check to the push: run closes the device only under this lock, so it
        // cannot close between the two and leave the text queued for a closed device.
        std::lock_guard list(m_listLock);
        {
            std::lock_guard device(m_deviceLock);
            if (m_device < 0)
                return false;
        }
        m_output.push_back(std::move(text));
    }
    m_wake.notify_all();
    return true;
}

int CParallelPort::watcherCount() const {
    // Output left behind by departed watchers counts as 2, so the port still looks used until the
    // queue is empty.
    if (m_watchers.empty() && !m_output.empty())
        return 2;
    return m_watchers.size();
}

int CParallelPort::GetWatcherCount() {
    std::lock_guard list(m_listLock);
    return watcherCount();
}

bool CParallelPort::AddWatcher(PortWatcher* watcher, int address) {
    std::lock_guard list(m_listLock);
    if (m_watchers.isFull(watcherCount()))
        return false;
    if (!m_watchers.contains(watcher)) {
        {
            std::lock_guard device(m_deviceLock);
            // The device may still be open from an earlier watcher, if the thread has not closed
            // it yet; it is then used as it is.
            if (m_device < 0 && !openDevice())
                return false;
        }
        m_watchers.add(watcher, address);
    }
    return true;
}

bool CParallelPort::IsAddressAvailable(int address) {
    std::lock_guard list(m_listLock);
    return !m_watchers.isFull(m_watchers.size()) && !m_watchers.isAddressReserved(address);
}

bool CParallelPort::RemoveWatcher(PortWatcher* watcher) {
    {
        std::lock_guard list(m_listLock);
        if (!m_watchers.remove(watcher))
            return false;
    }
    m_wake.notify_all(); // the thread closes the device once it is idle
    return true;
}

bool CParallelPort::SetMaxWatchers(int count) {
    std::lock_guard list(m_listLock);
    return m_watchers.setMaximum(count);
}

void CParallelPort::run() {
    std::unique_lock list(m_listLock);
    while (!m_stop) {
        if (m_output.empty()) {
            // Tested and closed under m_listLock, so AddWatcher cannot list a new watcher in
            // between and be left with a closed device.
            if (m_watchers.empty()) {
                std::lock_guard device(m_deviceLock);
                closeDevice();
            }
            m_wake.wait(list);
            continue;
        }
        // A copy, because m_listLock is released during the write. Only this thread removes texts
        // and new ones go to the back, so the front is still this text when it is popped.
        const std::wstring next = m_output.front();
        list.unlock();
        bool written = false;
        {
            std::lock_guard device(m_deviceLock);
            written = m_device >= 0 && writeAll(m_device, APPCORE::toAnsi(next));
        }
        list.lock();
        if (written) {
            if (!m_output.empty())
                m_output.pop_front();
        } else {
            // Only m_stop ends the pause early; a wake-up for newly queued text does not shorten
            // it.
            m_wake.wait_for(list, kRetryPause, [this] { return m_stop; });
        }
    }
}
