/*
 * Sets up one run of the port tests and gives them things to wait on. A gtest environment creates
 * the data folder and installs the exception sink before the first test; from then on logged
 * exceptions pass from the sink into the single LogRecorder. The recorder and the watcher work
 * alike: a producer thread appends under a mutex and notifies, and the test thread waits on a
 * condition with kDeadline as its limit. A pseudo-terminal registers its slave path under a new
 * COM name, so that a port can be opened by that name while the test holds the master.
 */
#include "PortTestSupport.h"

#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace porttest {

namespace {

std::filesystem::path g_home;

class RecordingSink : public HVXCMN::IAppExceptionLogger {
public:
    void logException(const HVXCMN::HVXException& exception) override {
        LoggedError error;
        error.what = exception.what();
        error.userMessage = exception.getUserMessage();
        // get_error_info gives null when the exception carries no such tag. The defaults then
        // stay, level 99 and error code 0.
        if (const auto* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(exception))
            error.level = *level;
        if (const auto* code = boost::get_error_info<HVXCMN::tagErrorCode>(exception))
            error.errorCode = *code;
        LogRecorder::instance().record(std::move(error));
    }
};

class PortTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Process id plus a random number keeps parallel runs apart, and also a new run from a
        // folder left behind under a reused process id.
        g_home = std::filesystem::temp_directory_path() /
                 ("hvxports-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(g_home);
        ::setenv("ORVANTA_HOME", g_home.c_str(), 1);
        ::unsetenv("ORVANTA_LANG");
        // Comes after the environment variables, so that what is looked up from here on finds the
        // new folder and not the user's own.
        platform::resources::setLanguageOverride("en");
        platform::registry::resetForTests();
        // Before the first GetExceptionLogger call, or the logger never sees the sink.
        HVXCMN::InitializeAppExcptnLogger(std::make_shared<RecordingSink>());
    }

    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw when removal fails; the result is ignored, as the
        // tests are over by then.
        std::filesystem::remove_all(g_home, ec);
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new PortTestEnvironment);

// Counts up and never goes back, so a COM name is not used twice in a process, even after its
// pseudo-terminal is gone.
std::atomic<int> g_nextComNumber{201};

std::wstring registerCom(const std::string& path) {
    const std::wstring name = L"COM" + std::to_wstring(g_nextComNumber++);
    // Widens byte by byte, which fits plain ASCII device paths such as /dev/pts/3.
    const std::wstring value(path.begin(), path.end());
    if (platform::registry::writeString(platform::registry::kLocalMachine,
                                        platform::registry::kSerialPortsSettingPath, name, value) != 0)
        throw std::runtime_error("cannot register " + path);
    return name;
}

} // namespace

std::filesystem::path testHome() {
    return g_home;
}

// ---- LogRecorder ----

LogRecorder& LogRecorder::instance() {
    static LogRecorder recorder;
    return recorder;
}

void LogRecorder::clear() {
    std::lock_guard lock(m_mutex);
    m_errors.clear();
}

// Returns a copy made under the lock, so the caller can walk through it while other threads go on
// recording.
std::vector<LoggedError> LogRecorder::errors() const {
    std::lock_guard lock(m_mutex);
    return m_errors;
}

bool LogRecorder::waitFor(const std::string& fragment, LoggedError* found) const {
    std::unique_lock lock(m_mutex);
    // Runs with the mutex held, once before any waiting and again after each wake-up. It searches
    // from the oldest error, so one recorded before the call matches too; call clear() first when
    // only new errors should count. On a timeout found is left untouched.
    const auto match = [&] {
        for (const LoggedError& error : m_errors)
            if (error.what.find(fragment) != std::string::npos) {
                if (found)
                    *found = error;
                return true;
            }
        return false;
    };
    return m_changed.wait_for(lock, kDeadline, match);
}

void LogRecorder::record(LoggedError error) {
    {
        // The inner scope releases the mutex before the notification, so a woken waiter does not
        // run straight into a held lock.
        std::lock_guard lock(m_mutex);
        m_errors.push_back(std::move(error));
    }
    m_changed.notify_all();
}

// ---- RecordingWatcher ----

void RecordingWatcher::onNewInput(const std::wstring& input) {
    {
        // Both members change under one lock, so the text equals the pieces joined in order
        // whenever the lock is free.
        std::lock_guard lock(m_mutex);
        m_pieces.push_back(input);
        m_text += input;
    }
    m_changed.notify_all();
    // Outside the lock because the callback may call text() or pieces(), which take the same
    // non-recursive mutex. The onInput member itself is read without a lock, so set it before the
    // port can deliver.
    if (onInput)
        onInput(input);
}

bool RecordingWatcher::waitForLength(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    // Counts characters over all pieces: after "ab" and "cde" a wait for 5 succeeds, however the
    // input was split.
    return m_changed.wait_for(lock, kDeadline, [&] { return m_text.size() >= count; });
}

std::wstring RecordingWatcher::text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

std::vector<std::wstring> RecordingWatcher::pieces() const {
    std::lock_guard lock(m_mutex);
    return m_pieces;
}

// ---- PseudoTerminal ----

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_slavePath = name;
    m_comName = registerCom(m_slavePath);
}

PseudoTerminal::~PseudoTerminal() {
    // The next pseudo-terminal may get the same device path, which can have one COM name only.
    namespace reg = platform::registry;
    reg::UniqueKey key;
    // Done before the descriptors are closed, since closing is what frees the device path for
    // another pair. If the key cannot be opened, only the deletion is skipped.
    if (reg::openKey(reg::kLocalMachine, reg::kSerialPortsSettingPath, reg::kKeySetValue, key.out()) == 0)
        reg::deleteValue(key.get(), m_comName);
    reg::refreshSerialDevices();
    // closeMaster leaves -1 here. Closing the old number again could hit a descriptor that another
    // thread has since been given.
    if (m_master >= 0)
        ::close(m_master);
    ::close(m_slave);
}

bool PseudoTerminal::lockSlave() const {
    // An flock lock belongs to the open file description, not to the process, so it conflicts with
    // a lock taken through a separate open of the device even in the same process. LOCK_NB makes
    // it fail at once instead of waiting. A lock gained here stays until the slave descriptor is
    // closed.
    return ::flock(m_slave, LOCK_EX | LOCK_NB) == 0;
}

void PseudoTerminal::writeMaster(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data: if 6 of 10 bytes go out, the next round starts
        // at offset 6 with 4 left. An interrupted write is simply repeated.
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            throw std::runtime_error("write to the pseudo-terminal failed");
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
}

std::string PseudoTerminal::readMaster(std::size_t count) const {
    std::string result;
    // One deadline for the whole call, not a new one for each chunk.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (result.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{m_master, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the loop's start, where the remaining
        // time decides whether to go on.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        // Asks for no more than is still missing, so later bytes stay queued for the next call.
        const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - result.size()));
        if (n <= 0)
            break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    return result;
}

void PseudoTerminal::closeMaster() {
    ::close(m_master);
    m_master = -1;
}

int PseudoTerminal::openSlaveDescriptors() const {
    struct stat slave {};
    if (::fstat(m_slave, &slave) != 0)
        return -1;
    // The 1 is the test's own descriptor: with one port open on the device the result is 2, after
    // it has closed 1. A result of -1 means the slave could not be examined.
    return static_cast<int>(otherSlaveDescriptors().size()) + 1;
}

std::vector<int> PseudoTerminal::otherSlaveDescriptors() const {
    // By device number: the slave's name is gone once the master has been closed.
    std::vector<int> found;
    struct stat slave {};
    if (::fstat(m_slave, &slave) != 0)
        return found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        struct stat target {};
        // stat follows the link to the open file itself. Entries that have vanished meanwhile, and
        // anything but a character device, such as the descriptor used to list this directory, are
        // passed over.
        if (::stat(entry.path().c_str(), &target) != 0 || !S_ISCHR(target.st_mode) || target.st_rdev != slave.st_rdev)
            continue;
        // The entries of /proc/self/fd are named by descriptor number in decimal.
        const int descriptor = std::stoi(entry.path().filename().string());
        if (descriptor != m_slave)
            found.push_back(descriptor);
    }
    return found;
}

} // namespace porttest
