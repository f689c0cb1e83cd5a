/*
 * Runs one serial line on a thread of its own. Callers only change the watcher list, the output
 * queue or the settings and then, where the thread must react, wake it through an event
 * descriptor. Each round of run reads one piece of input and hands it to the watchers, writes at
 * most one queued text, and sleeps in waitForWork until input, a wake-up or a deadline. AddWatcher
 * opens the device and the thread closes it when idle. m_listLock guards the watchers and the
 * queue, m_deviceLock the device and its settings.
 */
#include "appcore/ports/CSerialPort.h"

#include "appcore/ports/AnsiText.h"
#include "appcore/ports/PortWatcher.h"
#include "platform/system/Registry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kModeLength = 8;      // "96,N,8,1": what the mode parser reads
// In "96,N,8,1,1" the mode fills indexes 0 to 7, the comma is at 8 and the half-duplex digit at 9.
constexpr std::size_t kHalfDuplexIndex = 9; // the tenth character

// The code is the first two digits of the rate, compared as text: "96" gives B9600, while "9600"
// matches nothing and yields nullopt.
std::optional<speed_t> baudFromCode(std::wstring_view code) {
    const struct {
        const wchar_t* code;
        speed_t speed;
    } rates[] = {{L"30", B300},  {L"60", B600},  {L"12", B1200},
                 {L"24", B2400}, {L"48", B4800}, {L"96", B9600}};
    for (const auto& rate : rates) {
        if (code == rate.code)
            return rate.speed;
    }
    return std::nullopt;
}

// Builds the line settings from a mode text "96,N,8,1"; false when it is not one.
bool parseMode(std::wstring_view mode, termios& tio) {
    std::vector<std::wstring_view> fields;
    // Empty fields are kept, so "96,N,8," still gives four fields and is refused below for its
    // empty last one. The fields are views into mode, not copies.
    for (std::size_t start = 0;;) {
        const std::size_t comma = mode.find(L',', start);
        fields.push_back(
            mode.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start));
        if (comma == std::wstring_view::npos)
            break;
        start = comma + 1;
    }
    // The one-character checks must come before the switches, which read index 0 of these fields.
    if (fields.size() != 4 || fields[1].size() != 1 || fields[2].size() != 1 || fields[3].size() != 1)
        return false;
    const auto speed = baudFromCode(fields[0]);
    if (!speed)
        return false;

    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // tio starts from the device's present state, and cfmakeraw leaves several of these bits as
    // they were. They are cleared here because the switches below only set bits: without this, a
    // change from two stop bits to one would keep CSTOPB.
    tio.c_cflag &= ~(CRTSCTS | PARENB | PARODD | CMSPAR | CSTOPB | CSIZE);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    switch (fields[1][0]) {
    case L'n':
    case L'N':
        break;
    case L'e':
    case L'E':
        tio.c_cflag |= PARENB;
        break;
    case L'o':
    case L'O':
        tio.c_cflag |= PARENB | PARODD;
        break;
    case L'm':
    case L'M':
        // CMSPAR makes the parity bit constant: with PARODD it is 1 (mark), without it 0 (space).
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case L's':
    case L'S':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return false;
    }
    switch (fields[2][0]) {
    case L'5':
        tio.c_cflag |= CS5;
        break;
    case L'6':
        tio.c_cflag |= CS6;
        break;
    case L'7':
        tio.c_cflag |= CS7;
        break;
    case L'8':
        tio.c_cflag |= CS8;
        break;
    default:
        return false;
    }
    switch (fields[3][0]) {
    case L'1':
        break;
    case L'2':
        tio.c_cflag |= CSTOPB;
        break;
    default:
        return false;
    }
    // A read returns at once with what has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, *speed) == 0 && cfsetospeed(&tio, *speed) == 0;
}

// A write may take only part of the bytes, so the loop goes on from done; a signal that interrupts
// it is no failure. An empty text succeeds without touching the device.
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

CSerialPort::CSerialPort(std::wstring name) : m_name(std::move(name)) {
    // The event must exist before the thread starts, as the thread polls it. It is non-blocking so
    // that neither side can get stuck reading or writing the counter.
    m_wakeEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

CSerialPort::~CSerialPort() {
    // The flag is set before the wake-up, or the thread could wake, find it false and go back to
    // sleep. Texts still queued when the loop ends are dropped.
    m_stop = true;
    wake();
    // The thread uses both descriptors, so they are closed only after the join.
    m_thread.join();
    {
        std::lock_guard device(m_deviceLock);
        closeDevice();
    }
    if (m_wakeEvent >= 0)
        ::close(m_wakeEvent);
}

std::wstring CSerialPort::GetPortType() {
    return L"Serial Port";
}

bool CSerialPort::openDevice() {
    const auto path = platform::registry::serialDevicePath(m_name);
    if (!path)
        return false;
    // Without O_NONBLOCK the open would wait for carrier detect.
    const int device = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0)
        return false;
    // Exclusive, like a Windows serial handle: no second open, no second process.
    if (::ioctl(device, TIOCEXCL) != 0 || ::flock(device, LOCK_EX | LOCK_NB) != 0) {
        ::close(device);
        return false;
    }
    // Blocking writes, as the device has no write time-out; reads return at once (VMIN = VTIME = 0).
    const int flags = ::fcntl(device, F_GETFL);
    if (flags < 0 || ::fcntl(device, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(device);
        return false;
    }
    // applySettings works on m_device, so the descriptor is stored first and closed again if the
    // settings are refused. m_settings holds the last accepted text, which is how a configuration
    // outlives the closing of the device.
    m_device = device;
    m_deviceFailed = false;
    if (!applySettings(m_settings)) {
        closeDevice();
        return false;
    }
    return true;
}

void CSerialPort::closeDevice() {
    if (m_device >= 0) {
        ::close(m_device);
        m_device = -1;
    }
}

// parseMode edits a local copy, so a text it refuses leaves the line as it was. Only the first
// eight characters count here; the half-duplex digit is left to Configure.
bool CSerialPort::applySettings(const std::wstring& settings) {
    if (m_device < 0)
        return false;
    termios tio{};
    if (::tcgetattr(m_device, &tio) != 0 ||
        !parseMode(std::wstring_view(settings).substr(0, kModeLength), tio))
        return false;
    // The flush discards input received but not read and output not yet sent, so bytes from before
    // the change are not mixed with later ones.
    return ::tcsetattr(m_device, TCSANOW, &tio) == 0 && ::tcflush(m_device, TCIOFLUSH) == 0;
}

bool CSerialPort::Configure(std::wstring settings) {
    {
        std::lock_guard device(m_deviceLock);
        if (!applySettings(settings))
            return false;
    }
    {
        // The device lock has been released by now: taking the list lock inside it would reverse
        // the lock order and could deadlock with SendText.
        std::lock_guard list(m_listLock);
        m_output.clear();
    }
    std::lock_guard device(m_deviceLock);
    // A text accepted above has at least eight characters. "96,N,8,1" has exactly eight and
    // becomes "96,N,8,1,0", so GetSettings returns the digit as well.
    if (settings.size() < kHalfDuplexIndex)
        settings += L",0";
    m_halfDuplex = settings.size() > kHalfDuplexIndex ? settings[kHalfDuplexIndex] - L'0' : 0;
    m_settings = std::move(settings);
    return true;
}

void CSerialPort::GetSettings(std::wstring& settings) {
    std::lock_guard device(m_deviceLock);
    if (m_device >= 0)
        settings = m_settings;
}

bool CSerialPort::SendText(std::wstring text) {
    {
        // The list lock spans both the check and the push. The thread closes an idle device only
        // under this lock, so the device cannot be closed in between, and once queued the text
        // keeps it open.
        std::lock_guard list(m_listLock);
        {
            std::lock_guard device(m_deviceLock);
            if (m_device < 0)
                return false;
        }
        m_output.push_back(std::move(text));
    }
    wake();
    return true;
}

void CSerialPort::AllowOutput() {
    {
        std::lock_guard device(m_deviceLock);
        m_allowOutput = true;
    }
    // The thread may be sleeping until the turn-around time ends, so it has to be woken to see the
    // permission.
    wake();
}

bool CSerialPort::AddWatcher(PortWatcher* watcher, int address) {
    {
        std::lock_guard list(m_listLock);
        if (m_watchers.isFull(m_watchers.size()))
            return false;
        // On a port that is not full, adding a registered watcher again succeeds and keeps its
        // first address.
        if (!m_watchers.contains(watcher)) {
            {
                std::lock_guard device(m_deviceLock);
                // The device is opened before the watcher is added, so a failed open leaves no
                // entry behind. The list lock held throughout keeps the thread from closing the
                // new device as idle before the watcher is in the list.
                if (m_device < 0 && !openDevice())
                    return false;
            }
            m_watchers.add(watcher, address);
        }
    }
    // A thread already asleep in poll does not have the newly opened device in its set; waking it
    // makes it build the set again.
    wake();
    return true;
}

bool CSerialPort::IsAddressAvailable(int address) {
    std::lock_guard list(m_listLock);
    return !m_watchers.isFull(m_watchers.size()) && !m_watchers.isAddressReserved(address);
}

bool CSerialPort::RemoveWatcher(PortWatcher* watcher) {
    {
        std::lock_guard list(m_listLock);
        if (!m_watchers.remove(watcher))
            return false;
    }
    wake(); // the thread closes the device once it is idle
    return true;
}

bool CSerialPort::SetMaxWatchers(int count) {
    std::lock_guard list(m_listLock);
    return m_watchers.setMaximum(count);
}

int CSerialPort::GetWatcherCount() {
    std::lock_guard list(m_listLock);
    // Queued texts matter only without watchers: one watcher and three texts give 1.
    if (m_watchers.empty() && !m_output.empty())
        return 2;
    return m_watchers.size();
}

void CSerialPort::wake() {
    if (m_wakeEvent >= 0) {
        const std::uint64_t one = 1;
        // Writes add to the event's counter, so several wake-ups merge into one, and one sent
        // while the thread is busy is kept for its next poll. If the counter is full the write
        // fails, but the event is readable already.
        [[maybe_unused]] const ssize_t n = ::write(m_wakeEvent, &one, sizeof one);
    }
}

void CSerialPort::waitForWork(Clock::time_point deadline) {
    // poll skips an entry whose descriptor is negative, so the device slot stays at -1 until there
    // is a usable device.
    pollfd fds[2] = {{m_wakeEvent, POLLIN, 0}, {-1, POLLIN, 0}};
    {
        std::lock_guard device(m_deviceLock);
        if (m_device >= 0 && !m_deviceFailed)
            fds[1].fd = m_device;
    }
    int timeout = -1;
    if (deadline != Clock::time_point::max()) {
        // Rounding up matters: with 0.4 ms left, cutting off would give a time-out of 0 and a busy
        // loop until the deadline, while ceil gives 1. A past deadline becomes 0. A wait cut at 60
        // seconds only costs an extra round, as run works out its deadline anew.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 60'000)));
    }
    // Without its wake event (none could be made) the thread looks for work on the retry period.
    if (m_wakeEvent < 0 && (timeout < 0 || timeout > kRetryPause.count()))
        timeout = static_cast<int>(kRetryPause.count());
    if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout) <= 0)
        return;
    if (fds[0].revents & POLLIN) {
        // Reading resets the counter to zero; left unread, it would make each later poll return at
        // once.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wakeEvent, &count, sizeof count);
    }
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // A device that keeps reporting a fault would wake the thread at once, forever: read it
        // on the retry period instead, as the read errors are ignored anyway.
        std::lock_guard device(m_deviceLock);
        // The flag takes the device out of the poll set until openDevice clears it.
        m_deviceFailed = true;
    }
}

void CSerialPort::run() {
    Clock::time_point nextWrite = Clock::now();
    while (!m_stop) {
        // The maximum stands for no deadline. The steps below bring it forward, so the earliest
        // need decides how long the thread sleeps.
        Clock::time_point deadline = Clock::time_point::max();

        std::string input;
        bool deviceFailed = false;
        {
            std::lock_guard device(m_deviceLock);
            if (m_device >= 0) {
                char buffer[kReadChunk];
                // With 12 bytes waiting, three rounds deliver 5, 5 and 2, and a queued text may go
                // out between them.
                const ssize_t n = ::read(m_device, buffer, sizeof buffer);
                if (n > 0)
                    input.assign(buffer, static_cast<std::size_t>(n));
            }
            deviceFailed = m_device >= 0 && m_deviceFailed;
        }
        if (!input.empty()) {
            std::vector<PortWatcher*> watchers;
            {
                std::lock_guard list(m_listLock);
                // The list is copied so that the watchers are called with no lock held; a watcher
                // that answers with SendText would otherwise deadlock on m_listLock.
                watchers = m_watchers.watchers();
            }
            const std::wstring text = APPCORE::fromAnsi(input);
            for (PortWatcher* watcher : watchers)
                watcher->OnPortInput(text);
            deadline = Clock::now(); // more may be waiting
        } else if (deviceFailed) {
            deadline = Clock::now() + kRetryPause;
        }

        std::optional<std::wstring> next;
        {
            std::lock_guard list(m_listLock);
            if (m_output.empty() && m_watchers.empty()) {
                std::lock_guard device(m_deviceLock);
                closeDevice(); // idle: nothing queued and nobody watching
            } else if (!m_output.empty()) {
                // The text is copied and stays at the front until it has been written, so a failed
                // write finds it again and the device is not taken for idle.
                next = m_output.front();
            }
        }

        if (next) {
            const Clock::time_point now = Clock::now();
            if (now < nextWrite) {
                deadline = std::min(deadline, nextWrite);
            } else {
                bool written = false;
                bool held = false;
                {
                    std::lock_guard device(m_deviceLock);
                    // Suppose the last write was at 0 ms and AllowOutput is not called: a round at
                    // 400 ms is held with a deadline of 1000 ms, and the round at 1000 ms sets the
                    // permission and writes straight away.
                    if (m_halfDuplex && !m_allowOutput) {
                        if (now - m_lastWrite >= kHalfDuplexTurnaround)
                            m_allowOutput = true;
                        else
                            held = true;
                    }
                    if (held) {
                        deadline = std::min(deadline, m_lastWrite + kHalfDuplexTurnaround);
                    } else {
                        written = m_device >= 0 && writeAll(m_device, APPCORE::toAnsi(*next));
                        if (!written || m_halfDuplex)
                            m_lastWrite = Clock::now();
                        // The permission is used up only by a successful write, so the retry of a
                        // failed one does not wait for the turn-around time again.
                        if (written && m_halfDuplex)
                            m_allowOutput = false;
                    }
                }
                if (written) {
                    {
                        std::lock_guard list(m_listLock);
                        if (!m_output.empty())
                            m_output.pop_front();
                    }
                    nextWrite = Clock::now() + kWritePause;
                    // This deadline is set even if the queue is now empty: with no watchers left,
                    // the extra round is the one that finds the port idle and closes the device.
                    deadline = std::min(deadline, nextWrite);
                } else if (!held) {
                    deadline = std::min(deadline, Clock::now() + kRetryPause);
                }
            }
        }
        // A stop requested just after this test is not missed, as its wake-up stays in the event
        // and ends the wait at once.
        if (!m_stop)
            waitForWork(deadline);
    }
}
