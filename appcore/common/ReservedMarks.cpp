#include "appcore/common/ReservedMarks.h"

#include "appcore/common/TextConversion.h"
#include "platform/system/Crc32.h"
#include "platform/system/Paths.h"
#include "platform/system/SharedFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace APPCORE {

namespace {

constexpr std::size_t kFileSize = ReservedMarks::kSlotSize * ReservedMarks::kSlots;

// Tabs and line breaks separate the fields of a slot: none inside one.
std::string field(std::wstring_view text) {
    std::string bytes = toUtf8(text);
    for (char& c : bytes)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    return bytes;
}

std::uint32_t check(std::string_view payload) {
    platform::Crc32 crc;
    crc.add(payload);
    return crc.value();
}

// "<check> <kind>\t<key>\t<value>\n", zeros after it to the slot's end; empty when it does not fit.
std::string slotBytes(std::string_view kind, const std::wstring& key, const std::wstring& value) {
    const std::string payload = std::string(kind) + '\t' + field(key) + '\t' + field(value) + '\n';
    char head[10];
    std::snprintf(head, sizeof head, "%08x ", unsigned(check(payload)));
    std::string bytes = head + payload;
    if (bytes.size() > ReservedMarks::kSlotSize)
        return {};
    bytes.resize(ReservedMarks::kSlotSize, '\0');
    return bytes;
}

// An exclusive or shared lock on the file for the scope: the other processes of the data folder.
class FileLock {
public:
    FileLock(int fd, int mode) : m_fd(fd) {
        while (::flock(m_fd, mode) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(m_fd, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

} // namespace

ReservedMarks& ReservedMarks::instance() {
    // Never destroyed: a tray's worker may still mark its tube while the program's statics go.
    static ReservedMarks* const marks = new ReservedMarks;
    return *marks;
}

ReservedMarks::~ReservedMarks() { close(); }

void ReservedMarks::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_cached = false;
    m_writable = false;
    m_path.clear();
}

bool ReservedMarks::open(bool create) {
    std::filesystem::path path;
    try {
        // Only a mark to keep makes the folder: looking for one changes nothing.
        path = (create ? platform::paths::dataFolder() : platform::paths::dataFolderPlace()) / kFileName;
    } catch (...) {
        return false;
    }
    if (m_fd >= 0 && path == m_path) {
        // Still the file at the path (not one removed or replaced since), and writable where a mark
        // is to be kept.
        struct stat held {};
        struct stat atPath {};
        if (::fstat(m_fd, &held) == 0 && ::stat(path.c_str(), &atPath) == 0 && held.st_ino == atPath.st_ino &&
            held.st_dev == atPath.st_dev && (m_writable || !create))
            return true;
    }
    close();
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | (create ? O_CREAT : 0) | kFlags, 0600);
    bool writable = fd >= 0;
    if (fd < 0 && errno != ENOENT)
        fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0)
        return false;
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        ::close(fd); // a link, a folder, a FIFO: not ours to use
        return false;
    }
    if (writable) {
        // The users of a folder shared by its group share the marks too.
        if (const std::filesystem::path folder = path.parent_path(); file.st_uid == ::geteuid())
            platform::files::shareLikeFolder(fd, folder, platform::files::sharedFileMode(folder));
        // The room is allocated now (nothing where it is already), so that a mark written later
        // needs none from the disk.
        FileLock lock(fd, LOCK_EX);
        ::posix_fallocate(fd, 0, off_t(kFileSize));
    }
    m_fd = fd;
    m_writable = writable;
    m_path = path;
    return true;
}

bool ReservedMarks::prepare() {
    std::lock_guard lock(m_lock);
    if (!open(true) || !m_writable)
        return false;
    struct stat file {};
    return ::fstat(m_fd, &file) == 0 && file.st_size >= off_t(kFileSize);
}

std::vector<ReservedMarks::Slot> ReservedMarks::readSlots() const {
    std::vector<Slot> found(kSlots);
    std::string bytes(kFileSize, '\0');
    std::size_t read = 0;
    while (read < bytes.size()) {
        const ssize_t n = ::pread(m_fd, bytes.data() + read, bytes.size() - read, off_t(read));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        read += std::size_t(n);
    }
    for (std::size_t i = 0; i < kSlots; ++i) {
        const std::string_view slot(bytes.data() + i * kSlotSize, kSlotSize);
        const std::size_t end = slot.find('\n');
        if (slot[0] == '\0' || end == std::string_view::npos || end < 9 || slot[8] != ' ')
            continue;
        std::uint32_t stored = 0;
        if (std::from_chars(slot.data(), slot.data() + 8, stored, 16).ptr != slot.data() + 8)
            continue;
        const std::string_view payload = slot.substr(9, end - 8);
        if (check(payload) != stored)
            continue; // cut short by a power loss: free
        const std::size_t tab1 = payload.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : payload.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            continue;
        found[i].kind = std::string(payload.substr(0, tab1));
        found[i].key = fromUtf8(payload.substr(tab1 + 1, tab2 - tab1 - 1));
        found[i].value = fromUtf8(payload.substr(tab2 + 1, payload.size() - tab2 - 2));
    }
    return found;
}

bool ReservedMarks::write(std::size_t slot, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::pwrite(m_fd, bytes.data() + written, bytes.size() - written, off_t(slot * kSlotSize + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    m_cached = false;
    return ::fdatasync(m_fd) == 0;
}

bool ReservedMarks::set(std::string_view kind, const std::wstring& key, const std::wstring& value) {
    const std::string bytes = slotBytes(kind, key, value);
    std::lock_guard lock(m_lock);
    if (bytes.empty() || !open(true) || !m_writable)
        return false;
    FileLock fileLock(m_fd, LOCK_EX);
    const std::vector<Slot> kept = readSlots();
    const std::wstring stored = fromUtf8(field(key)), storedValue = fromUtf8(field(value));
    std::size_t free = kSlots;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (kept[i].kind == kind && kept[i].key == stored)
            return kept[i].value == storedValue || write(i, bytes);
        if (kept[i].kind.empty() && free == kSlots)
            free = i;
    }
    return free < kSlots && write(free, bytes);
}

bool ReservedMarks::clear(std::string_view kind, const std::wstring& key) {
    std::lock_guard lock(m_lock);
    if (!open(false))
        return true; // no file: no mark
    FileLock fileLock(m_fd, LOCK_EX);
    const std::vector<Slot> kept = readSlots();
    const std::wstring stored = fromUtf8(field(key));
    bool cleared = true;
    for (std::size_t i = 0; i < kSlots; ++i)
        if (kept[i].kind == kind && kept[i].key == stored)
            cleared = m_writable && write(i, std::string(kSlotSize, '\0')) && cleared;
    return cleared;
}

std::optional<std::wstring> ReservedMarks::find(std::string_view kind, const std::wstring& key) {
    std::lock_guard lock(m_lock);
    if (!open(false))
        return std::nullopt;
    // The status windows ask for every idle tube: the slots are read again only once the file changed.
    struct stat file {};
    if (::fstat(m_fd, &file) != 0)
        return std::nullopt;
    const std::pair<std::int64_t, std::int64_t> changed{file.st_mtim.tv_sec, file.st_mtim.tv_nsec};
    if (!m_cached || changed != m_cachedChange) {
        FileLock fileLock(m_fd, LOCK_SH);
        m_slots = readSlots();
        m_cached = true;
        m_cachedChange = changed;
    }
    const std::wstring stored = fromUtf8(field(key));
    for (const Slot& slot : m_slots)
        if (slot.kind == kind && slot.key == stored)
            return slot.value;
    return std::nullopt;
}

} // namespace APPCORE
