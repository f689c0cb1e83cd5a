#include "platform/system/Registry.h"

#include "platform/system/DamagedCopy.h"
#include "platform/system/Paths.h"
#include "platform/system/RegistryFile.h"
#include "platform/system/RegistryNode.h"
#include "platform/system/SerialDevices.h"
#include "platform/system/SharedFolder.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace platform::registry {

enum class RootId { Machine = 0, User = 1 };

// A handle names its key by root and path (the names as stored), never by tree node: the tree is
// rebuilt whenever another process changes the file.
struct KeyData {
    RootId root;
    std::uint32_t access;
    std::vector<std::wstring> path;
};

namespace {

using detail::RegistryFile;
using detail::RegistryNode;
using detail::RegistryValue;

KeyData gMachineRoot{RootId::Machine, kKeyAllAccess, {}};
KeyData gUserRoot{RootId::User, kKeyAllAccess, {}};

constexpr std::wstring_view kVolatileTopKey = L"HARDWARE";
constexpr const char* kRegistryFolder = "registry";
constexpr const char* kLockSuffix = ".lock";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kComPrefix = L"COM";

std::vector<std::wstring> splitPath(std::wstring_view path) {
    std::vector<std::wstring> components;
    while (!path.empty()) {
        std::size_t slash = path.find(L'\\');
        std::wstring_view component = path.substr(0, slash);
        if (!component.empty())
            components.emplace_back(component);
        path = slash == std::wstring_view::npos ? std::wstring_view() : path.substr(slash + 1);
    }
    return components;
}

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Identity of the file as last read; a rename over it or an edit changes one of these.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;

    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const struct stat& st) {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
};

// The lock file also holds a counter that every writer increments after its rename: a new file can
// get the inode of one freed a moment ago, with the same size and time stamp, so the stamp alone
// could miss a change.
std::uint64_t readGeneration(int fd) {
    std::uint8_t bytes[8] = {};
    if (::pread(fd, bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return 0;
    std::uint64_t g = 0;
    for (int i = 7; i >= 0; --i)
        g = (g << 8) | bytes[i];
    return g;
}

bool writeGeneration(int fd, std::uint64_t g) {
    std::uint8_t bytes[8];
    for (std::uint8_t& b : bytes) {
        b = std::uint8_t(g);
        g >>= 8;
    }
    return ::pwrite(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof bytes);
}

// The lock file's counter seen through a read-only shared mapping, so that a read can tell without a
// system call whether any process has written the file since this one read it. Mapped only while the
// lock file holds the whole counter (the registry never shortens it).
class SharedGeneration {
public:
    SharedGeneration() = default;
    SharedGeneration(const SharedGeneration&) = delete;
    SharedGeneration& operator=(const SharedGeneration&) = delete;
    SharedGeneration(SharedGeneration&& other) noexcept
        : m_counter(std::exchange(other.m_counter, nullptr)), m_device(other.m_device), m_inode(other.m_inode) {}
    SharedGeneration& operator=(SharedGeneration&& other) noexcept {
        if (this != &other) {
            unmap();
            m_counter = std::exchange(other.m_counter, nullptr);
            m_device = other.m_device;
            m_inode = other.m_inode;
        }
        return *this;
    }
    ~SharedGeneration() { unmap(); }

    bool mapped() const { return m_counter != nullptr; }
    bool mapsFile(const struct stat& st) const { return mapped() && m_device == st.st_dev && m_inode == st.st_ino; }

    // Maps the lock file open as fd, unless that file is mapped already or is too short. Never given a
    // descriptor that holds the flock: the mapping keeps its open file, and with it the lock.
    void map(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || mapsFile(st))
            return;
        unmap();
        if (st.st_size < off_t(sizeof(std::uint64_t)))
            return;
        void* at = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED)
            return;
        m_counter = static_cast<const std::uint64_t*>(at);
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }

    // The counter as stored (little-endian). A read torn by a concurrent writer only causes a reload.
    std::uint64_t load() const {
        const std::uint64_t raw = __atomic_load_n(m_counter, __ATOMIC_ACQUIRE);
        if constexpr (std::endian::native == std::endian::big)
            return __builtin_bswap64(raw);
        return raw;
    }

private:
    void unmap() {
        if (m_counter)
            ::munmap(const_cast<std::uint64_t*>(m_counter), sizeof(std::uint64_t));
        m_counter = nullptr;
    }

    const std::uint64_t* m_counter = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// A coarse monotonic clock, read without a system call.
std::int64_t monotonicMillis() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How long a read trusts the shared counter alone. Every writer through this registry raises the
// counter, which reads see at once; the file itself is looked at this often as well, for an edit
// made by other means or a lock file that was replaced.
constexpr std::int64_t kRecheckMillis = 1000;

// Exclusive lock on the lock file, held while a process reads, changes and replaces the file.
// Opened anew for each change: a descriptor inherited across fork() shares its lock with the parent.
// Made and opened as the lock files of a shared folder are (SharedFolder.h): a user who may only read
// another user's lock file still locks it, and cannot raise its counter, so that the other
// processes see that user's change by the file's own stamp, within kRecheckMillis.
class FileLock {
public:
    bool acquire(const std::filesystem::path& path) {
        const files::LockFileDescriptor opened = files::openLockFile(path);
        m_fd.reset(opened.fd);
        if (m_fd.get() < 0) {
            errno = opened.error;
            return false;
        }
        int rc;
        do
            rc = ::flock(m_fd.get(), LOCK_EX);
        while (rc != 0 && errno == EINTR);
        return rc == 0;
    }
    void release() { m_fd.reset(); }
    bool held() const { return m_fd.get() >= 0; }
    int fd() const { return m_fd.get(); }
    std::uint64_t generation() const { return readGeneration(m_fd.get()); }
    bool setGeneration(std::uint64_t g) const { return writeGeneration(m_fd.get(), g); }

private:
    UniqueFd m_fd;
};

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

std::optional<std::string> readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, std::size_t(n));
    }
}

struct RootStore {
    std::wstring name;
    std::string fileName;
    RegistryNode tree;
    bool loaded = false;
    FileStamp stamp;
    std::uint64_t generation = 0;
    SharedGeneration shared;
    // Until then (monotonicMillis) a read whose shared counter still equals generation uses the tree
    // as it is; 0 when the last look at the file failed.
    std::int64_t trustedUntil = 0;
    // The file as last read did not read cleanly and no copy of it could be kept: it is not written.
    bool damagedUnkept = false;
    // The tree holds changes of the open batch that the file does not hold yet; the batch holds the
    // file's lock, so the file is not read again meanwhile.
    bool pending = false;
};

// Open Batch scopes of this thread.
thread_local int t_batchDepth = 0;

// The system's reason for this thread's last kCantWrite (lastWriteFailure).
thread_local std::error_code t_writeFailure;

// kCantWrite, with the system's reason (an errno value; 0 when the store refused on its own).
Error cantWrite(int reason) {
    t_writeFailure = reason ? std::error_code(reason, std::system_category()) : std::error_code();
    return kCantWrite;
}

// The damage handler and the reports that arrived before it; apart from the store's lock, since
// the handler runs after that lock is released and may use the registry itself.
std::mutex g_damageMutex;
DamageHandler g_damageHandler;
std::vector<Damage> g_undelivered;

void deliverDamage(std::vector<Damage> found) {
    DamageHandler handler;
    {
        std::lock_guard lock(g_damageMutex);
        if (!g_damageHandler) {
            g_undelivered.insert(g_undelivered.end(), found.begin(), found.end());
            return;
        }
        handler = g_damageHandler;
    }
    for (const Damage& damage : found)
        handler(damage);
}

// Temporary files of writeFile: "<file>." and six characters of mkostemp.
constexpr std::size_t kTempSuffixLength = 6;

bool isTempFileOf(const std::string& name, const std::string& fileName) {
    if (name.size() != fileName.size() + 1 + kTempSuffixLength || !name.starts_with(fileName + '.'))
        return false;
    return std::all_of(name.end() - kTempSuffixLength, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The process-wide registry state; every member is guarded by m_mutex.
class Store {
    // The store's lock; damage found meanwhile is reported once it is released.
    class Locked {
    public:
        explicit Locked(Store& store) : m_store(store), m_lock(store.m_mutex) {}
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        ~Locked() {
            std::vector<Damage> found;
            // Not while the thread's batch holds the files: the handler may wait for other threads,
            // which may be waiting for the batch.
            if (!m_store.ownsBatch())
                found.swap(m_store.m_found);
            m_lock.unlock();
            if (!found.empty())
                deliverDamage(std::move(found));
        }

        template <class P> void wait(std::condition_variable& condition, P done) { condition.wait(m_lock, done); }

    private:
        Store& m_store;
        std::unique_lock<std::mutex> m_lock;
    };

public:
    // Runs reader(node) on the handle's key, with its root brought up to date.
    template <class F> Error read(Key key, std::uint32_t access, F&& reader) {
        Locked lock(*this);
        ensureInitialised();
        if (Error e = checkHandle(key, access))
            return e;
        RootStore& r = rootOf(key->root);
        if (Error e = refresh(r); e && !isVolatile(key->root, key->path))
            return e;
        RegistryNode* node = r.tree.find(key->path);
        return node ? reader(*node) : kKeyDeleted;
    }

    // Runs changer(node, changed) on the handle's key and writes the root when it reports a change.
    template <class F> Error change(Key key, std::uint32_t access, F&& changer) {
        Locked lock(*this);
        ensureInitialised();
        waitForOtherBatch(lock);
        if (Error e = checkHandle(key, access))
            return e;
        return modify(key->root, isVolatile(key->root, key->path), [&](RegistryNode& tree, bool& changed) {
            RegistryNode* node = tree.find(key->path);
            return node ? changer(*node, changed) : kKeyDeleted;
        });
    }

    Error openOrCreate(Key parent, std::wstring_view subKey, std::uint32_t access, bool create, Key* result,
                       bool* created);
    Error deleteTree(Key parent, std::wstring_view subKey);
    Error close(Key key);
    Error refreshSerialDevices();
    std::optional<std::string> serialDevicePath(std::wstring_view comName);
    void reset();
    // Writes the roots the thread's batch changed and releases the batch's locks; kSuccess when the
    // thread holds none.
    Error storeBatch();

private:
    bool ownsBatch() const { return m_batchOwner && *m_batchOwner == std::this_thread::get_id(); }
    // A change waits while another thread's batch holds the files.
    void waitForOtherBatch(Locked& lock) {
        lock.wait(m_batchEnded, [this] { return !m_batchOwner || ownsBatch(); });
    }
    void ensureInitialised();
    Error checkHandle(Key key, std::uint32_t access) const;
    RootStore& rootOf(RootId id) { return m_roots[int(id)]; }
    static bool isVolatile(RootId root, const std::vector<std::wstring>& path) {
        return root == RootId::Machine && !path.empty() && detail::namesEqual(path[0], kVolatileTopKey);
    }
    std::filesystem::path filePath(const RootStore& r) const { return m_folder / r.fileName; }
    std::filesystem::path lockPath(const RootStore& r) const { return m_folder / (r.fileName + kLockSuffix); }

    // Brings the root up to date: without a system call while the shared counter is unchanged and the
    // file was looked at recently, else by reload.
    Error refresh(RootStore& r);
    // Looks at the lock file's counter and the file's identity, and reads the file when either changed.
    Error reload(RootStore& r);
    // Keeps a copy of a file that did not read cleanly beside it (one copy for the same bytes) and
    // reports it.
    void keepDamaged(RootStore& r, const std::string& text, std::size_t line);
    // Under the file's lock: removes the temporary files a killed writer left, and gives the lock file
    // its whole counter so that it can be mapped.
    void prepareFiles(RootStore& r);
    void replaceTree(RootStore& r, RegistryNode tree);
    template <class F> Error modify(RootId id, bool isVolatileTarget, F&& change);
    // Inside a batch: takes the root's lock (and those of the roots before it, always in that order,
    // so that two processes' batches cannot wait for each other) and changes the tree only.
    template <class F> Error modifyInBatch(RootStore& r, F&& change);
    void releaseBatch();
    Error writeFile(RootStore& r, const std::string& text);
    // Makes the registry's folder where it is missing, shared as the data folder is.
    Error makeFolder();
    // After writeFile under the file's lock: raises the lock file's counter and notes the new file.
    void noteWritten(RootStore& r, const FileLock& lock);
    Key makeHandle(RootId root, std::uint32_t access, std::vector<std::wstring> path);
    Error fillSerialDevices();
    std::optional<std::string> findSerialDevice(std::wstring_view comName);

    std::mutex m_mutex;
    bool m_initialised = false;
    std::filesystem::path m_folder; // empty when the data folder cannot be made
    RootStore m_roots[2];
    std::unordered_map<KeyData*, std::unique_ptr<KeyData>> m_handles;
    std::vector<Damage> m_found; // not yet reported
    // The thread whose batch holds the files' locks (those of m_batchLocks that are held), if any.
    std::optional<std::thread::id> m_batchOwner;
    FileLock m_batchLocks[2];
    std::condition_variable m_batchEnded;
};

void Store::ensureInitialised() {
    if (m_initialised)
        return;
    m_initialised = true;
    try {
        m_folder = paths::dataFolder() / kRegistryFolder;
    } catch (const std::exception&) {
        m_folder.clear(); // every file operation then reports that the store cannot be read or written
    }
    m_roots[int(RootId::Machine)] = RootStore{};
    m_roots[int(RootId::Machine)].name = L"HKEY_LOCAL_MACHINE";
    m_roots[int(RootId::Machine)].fileName = "machine.reg";
    m_roots[int(RootId::User)] = RootStore{};
    m_roots[int(RootId::User)].name = L"HKEY_CURRENT_USER";
    m_roots[int(RootId::User)].fileName = "user.reg";
    replaceTree(rootOf(RootId::Machine), RegistryNode{});
    for (RootStore& r : m_roots) {
        prepareFiles(r);
        reload(r); // damage is reported at the start, not at the first use of the root
    }
    fillSerialDevices();
}

void Store::prepareFiles(RootStore& r) {
    std::error_code ec;
    if (m_folder.empty() || !std::filesystem::is_directory(m_folder, ec))
        return;
    // A writer holds the lock from its temporary file's creation to its rename: any temporary file
    // seen under the lock belongs to a writer that died.
    FileLock lock;
    if (!lock.acquire(lockPath(r)))
        return;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        if (isTempFileOf(entry.path().filename().string(), r.fileName))
            std::filesystem::remove(entry.path(), ec);
    }
    struct stat st {};
    if (::fstat(lock.fd(), &st) == 0 && st.st_size < off_t(sizeof(std::uint64_t)))
        lock.setGeneration(lock.generation()); // a short counter reads as 0
}

void Store::keepDamaged(RootStore& r, const std::string& text, std::size_t line) {
    // A copy kept by an earlier read (another process, an earlier start) is reported again, since
    // the settings are still incomplete.
    const std::optional<std::filesystem::path> kept = files::keepDamagedCopy(filePath(r), text);
    r.damagedUnkept = !kept;
    m_found.push_back(Damage{filePath(r), kept.value_or(std::filesystem::path()), line});
}

void Store::reset() {
    Locked lock(*this);
    releaseBatch();
    m_initialised = false;
    m_folder.clear();
    for (RootStore& r : m_roots)
        r = RootStore{};
}

Error Store::checkHandle(Key key, std::uint32_t access) const {
    if (!key)
        return kInvalidHandle;
    if (key != kLocalMachine && key != kCurrentUser && !m_handles.count(key))
        return kInvalidHandle;
    return (key->access & access) == access ? kSuccess : kAccessDenied;
}

Key Store::makeHandle(RootId root, std::uint32_t access, std::vector<std::wstring> path) {
    auto handle = std::make_unique<KeyData>(KeyData{root, access, std::move(path)});
    Key key = handle.get();
    m_handles.emplace(key, std::move(handle));
    return key;
}

Error Store::close(Key key) {
    Locked lock(*this);
    if (key && (key == kLocalMachine || key == kCurrentUser))
        return kSuccess;
    return m_handles.erase(key) ? kSuccess : kInvalidHandle;
}

// Keeps the volatile keys of the machine root across reloads; the file never holds them.
void Store::replaceTree(RootStore& r, RegistryNode tree) {
    if (&r == &rootOf(RootId::Machine)) {
        tree.removeChild(kVolatileTopKey);
        if (RegistryNode* old = r.tree.findChild(kVolatileTopKey))
            tree.children.push_back(std::move(*old));
        RegistryNode& top = tree.childFor(kVolatileTopKey);
        top.isVolatile = true;
    }
    r.tree = std::move(tree);
}

Error Store::refresh(RootStore& r) {
    if (r.pending)
        return kSuccess;
    if (r.loaded && r.shared.mapped() && r.shared.load() == r.generation && monotonicMillis() < r.trustedUntil)
        return kSuccess;
    return reload(r);
}

Error Store::reload(RootStore& r) {
    r.trustedUntil = 0;
    if (m_folder.empty())
        return kCantRead;
    std::uint64_t generation = 0;
    if (UniqueFd lockFd(::open(lockPath(r).c_str(), O_RDONLY | O_CLOEXEC)); lockFd.get() >= 0) {
        generation = readGeneration(lockFd.get());
        r.shared.map(lockFd.get());
    } else {
        r.shared = SharedGeneration{};
    }

    UniqueFd fd(::open(filePath(r).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT)
            return kCantRead;
        if (!r.loaded || r.stamp.exists || r.generation != generation) {
            replaceTree(r, RegistryNode{});
            r.stamp = FileStamp{};
            r.generation = generation;
            r.loaded = true;
        }
        r.trustedUntil = monotonicMillis() + kRecheckMillis;
        return kSuccess;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return kCantRead;
    FileStamp stamp = FileStamp::of(st);
    if (!r.loaded || r.stamp != stamp || r.generation != generation) {
        std::optional<std::string> text = readAll(fd.get());
        if (!text)
            return kCantRead;
        std::size_t badLine = 0;
        replaceTree(r, RegistryFile::parse(*text, r.name, &badLine));
        r.damagedUnkept = false;
        if (badLine != 0)
            keepDamaged(r, *text, badLine);
        r.stamp = stamp;
        r.generation = generation;
        r.loaded = true;
    }
    r.trustedUntil = monotonicMillis() + kRecheckMillis;
    return kSuccess;
}

// change(tree, changed) works on a copy of the root, which replaces the root only once the file
// holds it: a failed write leaves memory and file as they were.
template <class F> Error Store::modify(RootId id, bool isVolatileTarget, F&& change) {
    RootStore& r = rootOf(id);
    bool changed = false;
    if (isVolatileTarget)
        return change(r.tree, changed);
    if (m_folder.empty())
        return cantWrite(0);
    if (t_batchDepth > 0)
        return modifyInBatch(r, change);
    if (Error e = makeFolder())
        return e;
    FileLock lock;
    if (!lock.acquire(lockPath(r)))
        return cantWrite(errno);
    // Under the lock the file itself is looked at, whatever the shared counter says.
    if (Error e = reload(r))
        return e;
    if (r.damagedUnkept)
        return cantWrite(0); // writing would lose what could not be read, with no copy of it
    RegistryNode tree = r.tree;
    if (Error e = change(tree, changed); e || !changed)
        return e;
    if (Error e = writeFile(r, RegistryFile::format(tree, r.name)))
        return e;
    noteWritten(r, lock);
    replaceTree(r, std::move(tree));
    return kSuccess;
}

template <class F> Error Store::modifyInBatch(RootStore& r, F&& change) {
    if (!m_batchOwner) {
        if (Error e = makeFolder())
            return e;
        m_batchOwner = std::this_thread::get_id();
    }
    for (int i = 0; i <= int(&r - m_roots); ++i) {
        if (!m_batchLocks[i].held() && !m_batchLocks[i].acquire(lockPath(m_roots[i]))) {
            const int reason = errno;
            m_batchLocks[i].release();
            return cantWrite(reason);
        }
    }
    if (!r.pending) {
        if (Error e = reload(r))
            return e;
    }
    if (r.damagedUnkept)
        return cantWrite(0);
    RegistryNode tree = r.tree;
    bool changed = false;
    if (Error e = change(tree, changed); e || !changed)
        return e;
    replaceTree(r, std::move(tree));
    r.pending = true;
    return kSuccess;
}

Error Store::storeBatch() {
    Locked lock(*this);
    if (!ownsBatch())
        return kSuccess;
    Error result = kSuccess;
    for (int i = 0; i < 2; ++i) {
        RootStore& r = m_roots[i];
        if (!r.pending)
            continue;
        r.pending = false;
        if (Error e = writeFile(r, RegistryFile::format(r.tree, r.name))) {
            r.loaded = false; // the next use reads the file: memory drops what it does not hold
            result = e;
            continue;
        }
        noteWritten(r, m_batchLocks[i]);
    }
    releaseBatch();
    return result;
}

void Store::releaseBatch() {
    for (FileLock& lock : m_batchLocks)
        lock.release();
    m_batchOwner.reset();
    for (RootStore& r : m_roots)
        r.pending = false;
    m_batchEnded.notify_all();
}

void Store::noteWritten(RootStore& r, const FileLock& lock) {
    struct stat st {};
    std::uint64_t generation = lock.generation() + 1;
    lock.setGeneration(generation);
    if (::stat(filePath(r).c_str(), &st) == 0) {
        r.stamp = FileStamp::of(st);
        r.generation = generation;
        r.trustedUntil = monotonicMillis() + kRecheckMillis;
    } else {
        r.loaded = false;
    }
}

Error Store::makeFolder() {
    std::error_code ec;
    std::filesystem::create_directories(m_folder.parent_path(), ec);
    if (ec)
        return cantWrite(ec.value());
    if (!files::makeSharedFolder(m_folder))
        return cantWrite(errno);
    return kSuccess;
}

Error Store::writeFile(RootStore& r, const std::string& text) {
    const std::filesystem::path target = filePath(r);
    std::string temp = target.string() + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return cantWrite(errno);
    // The new file takes the old one's group and mode: in a shared data folder another user of its
    // group may have written it last. A new one is shared as the folder is.
    struct stat st {};
    mode_t mode = files::sharedFileMode(m_folder);
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        struct stat made {};
        if (::fstat(fd.get(), &made) == 0 && made.st_gid != st.st_gid)
            (void)::fchown(fd.get(), uid_t(-1), st.st_gid);
    } else {
        files::shareLikeFolder(fd.get(), m_folder, mode);
    }
    bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    int reason = ok ? 0 : errno;
    fd.reset();
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return cantWrite(reason);
    }
    // The rename itself must reach the disk before the next writer builds on it.
    if (UniqueFd dir(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0)
        ::fsync(dir.get());
    return kSuccess;
}

Error Store::openOrCreate(Key parent, std::wstring_view subKey, std::uint32_t access, bool create,
                          Key* result, bool* created) {
    if (!result)
        return kInvalidParameter;
    *result = nullptr;
    if (created)
        *created = false;
    const std::vector<std::wstring> components = splitPath(subKey);

    Locked lock(*this);
    ensureInitialised();
    if (create)
        waitForOtherBatch(lock);
    if (Error e = checkHandle(parent, 0))
        return e;
    std::vector<std::wstring> target = parent->path;
    target.insert(target.end(), components.begin(), components.end());
    const bool isVolatileTarget = isVolatile(parent->root, target);

    RootStore& r = rootOf(parent->root);
    if (Error e = refresh(r); e && !isVolatileTarget)
        return e;
    RegistryNode* node = r.tree.find(parent->path);
    if (!node)
        return kKeyDeleted;
    std::vector<std::wstring> path = parent->path;
    for (const std::wstring& component : components) {
        node = node->findChild(component);
        if (!node)
            break;
        path.push_back(node->name);
    }
    if (node) {
        *result = makeHandle(parent->root, access, std::move(path));
        return kSuccess;
    }
    if (!create)
        return kFileNotFound;
    if ((parent->access & kKeyCreateSubKey) == 0)
        return kAccessDenied;

    // Another process may have made the key since the look-up above.
    bool made = false;
    Error e = modify(parent->root, isVolatileTarget, [&](RegistryNode& tree, bool& changed) {
        RegistryNode* at = tree.find(parent->path);
        if (!at)
            return kKeyDeleted;
        path = parent->path;
        for (const std::wstring& component : components) {
            bool madeHere = false;
            at = &at->childFor(component, &madeHere);
            changed = changed || madeHere;
            path.push_back(at->name);
        }
        made = changed;
        return kSuccess;
    });
    if (e)
        return e;
    if (created)
        *created = made;
    *result = makeHandle(parent->root, access, std::move(path));
    return kSuccess;
}

Error Store::deleteTree(Key parent, std::wstring_view subKey) {
    const std::vector<std::wstring> components = splitPath(subKey);
    Locked lock(*this);
    ensureInitialised();
    waitForOtherBatch(lock);
    // The parent's access does not matter when deleting a sub-key, as on Windows; emptying the key
    // itself needs the right to change it.
    if (Error e = checkHandle(parent, components.empty() ? kKeySetValue : 0))
        return e;
    std::vector<std::wstring> target = parent->path;
    target.insert(target.end(), components.begin(), components.end());
    return modify(parent->root, isVolatile(parent->root, target), [&](RegistryNode& tree, bool& changed) {
        RegistryNode* at = tree.find(parent->path);
        if (!at)
            return kKeyDeleted;
        if (components.empty()) {
            changed = !at->children.empty() || !at->values.empty();
            at->children.clear();
            at->values.clear();
            return kSuccess;
        }
        for (std::size_t i = 0; i + 1 < components.size(); ++i) {
            at = at->findChild(components[i]);
            if (!at)
                return kFileNotFound;
        }
        if (!at->removeChild(components.back()))
            return kFileNotFound;
        changed = true;
        return kSuccess;
    });
}

std::optional<unsigned> comNumber(std::wstring_view name) {
    if (name.size() <= kComPrefix.size() ||
        !detail::namesEqual(name.substr(0, kComPrefix.size()), kComPrefix))
        return std::nullopt;
    unsigned n = 0;
    for (wchar_t c : name.substr(kComPrefix.size())) {
        if (c < L'0' || c > L'9' || n > 100000)
            return std::nullopt;
        n = n * 10 + unsigned(c - L'0');
    }
    return n == 0 ? std::nullopt : std::optional<unsigned>(n);
}

Error Store::fillSerialDevices() {
    RootStore& machine = rootOf(RootId::Machine);
    std::vector<std::pair<unsigned, std::wstring>> ports;
    auto taken = [&](auto pred) { return std::any_of(ports.begin(), ports.end(), pred); };

    Error e = refresh(machine);
    if (RegistryNode* setting = e ? nullptr : machine.tree.find(splitPath(kSerialPortsSettingPath))) {
        for (const RegistryValue& value : setting->values) {
            std::optional<unsigned> n = comNumber(value.name);
            if (!n || (value.type != kString && value.type != kExpandString))
                continue;
            std::wstring device = fromRegistryText(value.data.data(), value.data.size());
            if (device.empty() || taken([&](const auto& p) { return p.first == *n || p.second == device; }))
                continue;
            ports.emplace_back(*n, std::move(device));
        }
    }
    unsigned next = 1;
    for (const std::string& path : serial::systemSerialDevices()) {
        std::optional<std::wstring> device = RegistryFile::fromUtf8(path);
        if (!device || taken([&](const auto& p) { return p.second == *device; }))
            continue;
        while (taken([&](const auto& p) { return p.first == next; }))
            ++next;
        ports.emplace_back(next, std::move(*device));
    }
    std::sort(ports.begin(), ports.end());

    RegistryNode* node = &machine.tree;
    for (const std::wstring& component : splitPath(kSerialCommPath))
        node = &node->childFor(component);
    node->values.clear();
    for (const auto& [n, device] : ports)
        node->setValue(device, kString, toRegistryText(std::wstring(kComPrefix) + std::to_wstring(n)));
    return e;
}

Error Store::refreshSerialDevices() {
    Locked lock(*this);
    ensureInitialised();
    return fillSerialDevices();
}

std::optional<std::string> Store::findSerialDevice(std::wstring_view comName) {
    RegistryNode* node = rootOf(RootId::Machine).tree.find(splitPath(kSerialCommPath));
    if (!node)
        return std::nullopt;
    for (const RegistryValue& value : node->values) {
        if (value.type == kString &&
            detail::namesEqual(fromRegistryText(value.data.data(), value.data.size()), comName))
            return RegistryFile::toUtf8(value.name);
    }
    return std::nullopt;
}

std::optional<std::string> Store::serialDevicePath(std::wstring_view comName) {
    if (comName.substr(0, kDevicePrefix.size()) == kDevicePrefix)
        comName.remove_prefix(kDevicePrefix.size());
    Locked lock(*this);
    ensureInitialised();
    if (std::optional<std::string> path = findSerialDevice(comName))
        return path;
    fillSerialDevices();
    return findSerialDevice(comName);
}

// Never destroyed: other libraries' static destructors may still close keys at exit.
Store& store() {
    static Store* instance = new Store;
    return *instance;
}

// The value's type and bytes, read in one step.
Error readRaw(Key root, std::wstring_view path, std::wstring_view name, std::uint32_t* type,
              std::vector<std::uint8_t>* data) {
    UniqueKey key;
    if (Error e = openKey(root, path, kKeyQueryValue, key.out()))
        return e;
    return store().read(key.get(), kKeyQueryValue, [&](RegistryNode& node) {
        const RegistryValue* value = node.findValue(name);
        if (!value)
            return kFileNotFound;
        *type = value->type;
        *data = value->data;
        return kSuccess;
    });
}

} // namespace

Key const kLocalMachine = &gMachineRoot;
Key const kCurrentUser = &gUserRoot;

Error createKey(Key parent, std::wstring_view subKey, std::uint32_t access, Key* result, bool* created) {
    return store().openOrCreate(parent, subKey, access, true, result, created);
}

Error openKey(Key parent, std::wstring_view subKey, std::uint32_t access, Key* result) {
    return store().openOrCreate(parent, subKey, access, false, result, nullptr);
}

Error closeKey(Key key) {
    return store().close(key);
}

Error queryValue(Key key, std::wstring_view name, std::uint32_t* type, void* data, std::uint32_t* size) {
    if (data && !size)
        return kInvalidParameter;
    return store().read(key, kKeyQueryValue, [&](RegistryNode& node) {
        const RegistryValue* value = node.findValue(name);
        if (!value)
            return kFileNotFound;
        if (type)
            *type = value->type;
        const auto needed = std::uint32_t(value->data.size());
        if (data) {
            if (*size < needed) {
                *size = needed;
                return kMoreData;
            }
            std::copy(value->data.begin(), value->data.end(), static_cast<std::uint8_t*>(data));
        }
        if (size)
            *size = needed;
        return kSuccess;
    });
}

Error setValue(Key key, std::wstring_view name, std::uint32_t type, const void* data, std::uint32_t size) {
    if (!data && size)
        return kInvalidParameter;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> content(bytes, bytes + size);
    return store().change(key, kKeySetValue, [&](RegistryNode& node, bool& changed) {
        const RegistryValue* old = node.findValue(name);
        changed = !old || old->type != type || old->data != content;
        if (changed)
            node.setValue(name, type, std::move(content));
        return kSuccess;
    });
}

Error deleteValue(Key key, std::wstring_view name) {
    return store().change(key, kKeySetValue, [&](RegistryNode& node, bool& changed) {
        changed = node.removeValue(name);
        return changed ? kSuccess : kFileNotFound;
    });
}

Error enumKey(Key key, std::uint32_t index, std::wstring* name) {
    if (!name)
        return kInvalidParameter;
    return store().read(key, kKeyEnumerateSubKeys, [&](RegistryNode& node) {
        if (index >= node.children.size())
            return kNoMoreItems;
        *name = node.children[index].name;
        return kSuccess;
    });
}

Error enumValue(Key key, std::uint32_t index, std::wstring* name, std::uint32_t* type) {
    if (!name)
        return kInvalidParameter;
    return store().read(key, kKeyQueryValue, [&](RegistryNode& node) {
        if (index >= node.values.size())
            return kNoMoreItems;
        *name = node.values[index].name;
        if (type)
            *type = node.values[index].type;
        return kSuccess;
    });
}

Error deleteTree(Key parent, std::wstring_view subKey) {
    return store().deleteTree(parent, subKey);
}

Error readString(Key root, std::wstring_view path, std::wstring_view name, std::wstring* value) {
    if (!value)
        return kInvalidParameter;
    std::uint32_t type = kNone;
    std::vector<std::uint8_t> data;
    if (Error e = readRaw(root, path, name, &type, &data))
        return e;
    if (type != kString && type != kExpandString)
        return kUnsupportedType;
    *value = fromRegistryText(data.data(), data.size());
    return kSuccess;
}

Error writeString(Key root, std::wstring_view path, std::wstring_view name, std::wstring_view value) {
    UniqueKey key;
    if (Error e = createKey(root, path, kKeySetValue, key.out()))
        return e;
    std::vector<std::uint8_t> data = toRegistryText(value);
    return setValue(key.get(), name, kString, data.data(), std::uint32_t(data.size()));
}

Error readDword(Key root, std::wstring_view path, std::wstring_view name, std::uint32_t* value) {
    if (!value)
        return kInvalidParameter;
    std::uint32_t type = kNone;
    std::vector<std::uint8_t> data;
    if (Error e = readRaw(root, path, name, &type, &data))
        return e;
    if (type != kDword || data.size() != 4)
        return kUnsupportedType;
    *value = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
             std::uint32_t(data[3]) << 24;
    return kSuccess;
}

Error writeDword(Key root, std::wstring_view path, std::wstring_view name, std::uint32_t value) {
    UniqueKey key;
    if (Error e = createKey(root, path, kKeySetValue, key.out()))
        return e;
    const std::uint8_t data[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                  std::uint8_t(value >> 24)};
    return setValue(key.get(), name, kDword, data, sizeof data);
}

std::vector<std::uint8_t> toRegistryText(std::wstring_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(2 * text.size() + 2);
    auto put = [&](std::uint32_t unit) {
        out.push_back(std::uint8_t(unit));
        out.push_back(std::uint8_t(unit >> 8));
    };
    for (wchar_t wc : text) {
        auto c = std::uint32_t(wc);
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    put(0);
    return out;
}

std::wstring fromRegistryText(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    if (!data)
        return text;
    const std::size_t units = size / 2;
    auto unit = [&](std::size_t i) { return std::uint32_t(data[2 * i] | (data[2 * i + 1] << 8)); };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        if (u == 0)
            break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        text += wchar_t(u);
    }
    return text;
}

Error refreshSerialDevices() {
    return store().refreshSerialDevices();
}

std::optional<std::string> serialDevicePath(std::wstring_view comName) {
    return store().serialDevicePath(comName);
}

Batch::Batch() {
    ++t_batchDepth;
}

Batch::~Batch() {
    if (--t_batchDepth == 0)
        store().storeBatch();
}

Error Batch::commit() {
    return t_batchDepth > 1 ? kSuccess : store().storeBatch();
}

void setDamageHandler(DamageHandler handler) {
    std::vector<Damage> waiting;
    {
        std::lock_guard lock(g_damageMutex);
        g_damageHandler = std::move(handler);
        if (g_damageHandler)
            waiting.swap(g_undelivered);
    }
    if (!waiting.empty())
        deliverDamage(std::move(waiting));
}

std::error_code lastWriteFailure() { return t_writeFailure; }

void resetForTests() {
    store().reset();
    std::lock_guard lock(g_damageMutex);
    g_undelivered.clear();
}

} // namespace platform::registry
