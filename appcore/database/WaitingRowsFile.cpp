#include "appcore/database/WaitingRowsFile.h"

#include "platform/system/Crc32.h"
#include "platform/system/DamagedCopy.h"
#include "platform/system/Format.h"
#include "platform/system/SharedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>

namespace APPCORE {

namespace db = platform::database;

namespace {

constexpr std::size_t kCrcDigits = 8;
// Written over a stored row's check. A check holds hexadecimal digits only, so a single dash marks
// the row, a mark torn by a crash included.
constexpr char kStoredMark = '-';
// Begins the field of a line's number, which no value's field begins with.
constexpr char kIdMark = '#';
constexpr std::size_t kIdDigits = 16;

bool markedStored(std::string_view line) {
    return line.substr(0, kCrcDigits).find(kStoredMark) != std::string_view::npos;
}

void escapeInto(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break; // a zero byte is room, never part of a row
        default: out += c;
        }
    }
}

bool unescape(std::string_view text, std::string& out) {
    if (text.find('\\') == std::string_view::npos) {
        out.assign(text);
        return true;
    }
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        default: return false;
        }
    }
    return true;
}

std::string crcText(std::string_view body) {
    char digits[kCrcDigits];
    const char* const end = std::to_chars(digits, digits + kCrcDigits, platform::crc32(body), 16).ptr;
    return std::string(kCrcDigits - std::size_t(end - digits), '0').append(digits, std::size_t(end - digits));
}

// N null, I integer, R real (the shortest decimal text that reads back exactly), T text (UTF-8,
// escaped). Blobs are no row value.
void fieldInto(std::string& out, const db::Value& value) {
    char buffer[64];
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        out += 'I';
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *integer).ptr);
    } else if (const auto* real = std::get_if<double>(&value)) {
        out += 'R';
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *real).ptr);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        out += 'T';
        escapeInto(out, *text);
    } else if (const auto* wide = std::get_if<std::wstring>(&value)) {
        out += 'T';
        escapeInto(out, platform::format::wideToUtf8(*wide));
    } else {
        out += 'N';
    }
}

// The whole text as a number: a real of the format, an integer of the base.
template <class Number, class Format> bool readWhole(std::string_view text, Number& value, Format format) {
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, format);
    return error == std::errc() && stop == end && !text.empty();
}

bool parseReal(std::string_view text, double& value) {
    // Older releases wrote "%a" ("0x1.8p+1", "-0x1p-3"); under a locale with a decimal comma that
    // came out as "0x1,8p+1".
    std::string_view digits = text;
    const bool negative = digits.starts_with('-');
    if (negative)
        digits.remove_prefix(1);
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        std::string hex(digits.substr(2));
        std::replace(hex.begin(), hex.end(), ',', '.');
        if (!readWhole(hex, value, std::chars_format::hex))
            return false;
        value = negative ? -value : value;
        return true;
    }
    return readWhole(text, value, std::chars_format::general);
}

bool parseField(std::string_view text, db::Value& value) {
    if (text.empty())
        return false;
    const std::string_view rest = text.substr(1);
    switch (text[0]) {
    case 'N':
        value = db::kNull;
        return rest.empty();
    case 'I': {
        std::int64_t integer = 0;
        const bool read = readWhole(rest, integer, 10);
        value = integer;
        return read;
    }
    case 'R': {
        double real = 0;
        const bool read = parseReal(rest, real);
        value = real;
        return read;
    }
    case 'T': {
        std::string out;
        if (!unescape(rest, out))
            return false;
        value = std::move(out);
        return true;
    }
    default:
        return false;
    }
}

bool writeAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(std::size_t(written));
        offset += written;
    }
    return true;
}

// Fills bytes from the file at offset; false when it ends before.
bool readAt(int fd, std::string& bytes, off_t offset) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

bool readAll(int fd, off_t size, std::string& out) {
    out.clear();
    out.reserve(std::size_t(size));
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        out.append(buffer, std::size_t(got));
        offset += got;
    }
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A file written anew takes the group and mode of the one it replaces, which another user of the
// folder's group may have made.
bool keepAccessOf(int replaced, int fd) {
    struct stat old {};
    struct stat made {};
    if (::fstat(replaced, &old) != 0 || ::fstat(fd, &made) != 0)
        return ::fchmod(fd, 0600) == 0;
    if (made.st_gid != old.st_gid)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 0777) == 0;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Another user's file that user shares with the users of its folder, as this program makes it in a
// folder of a group (platform/system/SharedFolder.h): of the folder's group, which may write both.
// Whoever may write it may write the database beside it too.
bool sharedWithTheFolder(const struct stat& status, const std::filesystem::path& folder) {
    struct stat folderStatus {};
    return ::stat(folder.c_str(), &folderStatus) == 0 && (folderStatus.st_mode & S_IWGRP) &&
           (status.st_mode & S_IWGRP) && status.st_gid == folderStatus.st_gid;
}

// Why a file found open at the path is not taken, if it is not.
WaitingRowsFile::Refusal refusalOf(const struct stat& status, const std::filesystem::path& folder) {
    if (S_ISDIR(status.st_mode))
        return WaitingRowsFile::Refusal::Folder;
    if (S_ISFIFO(status.st_mode))
        return WaitingRowsFile::Refusal::Fifo;
    if (S_ISSOCK(status.st_mode))
        return WaitingRowsFile::Refusal::Socket;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return WaitingRowsFile::Refusal::Device;
    if (!S_ISREG(status.st_mode))
        return WaitingRowsFile::Refusal::OtherKind;
    if (status.st_uid != ::geteuid() && !sharedWithTheFolder(status, folder))
        return WaitingRowsFile::Refusal::OtherUsers;
    return WaitingRowsFile::Refusal::None;
}

// What stands at the path, once opening it as a file of rows failed with error.
WaitingRowsFile::Refusal whatStandsThere(const std::filesystem::path& path, int error, std::string& words) {
    struct stat status {};
    const WaitingRowsFile::Refusal refusal =
        ::lstat(path.c_str(), &status) != 0 ? WaitingRowsFile::Refusal::None
        : S_ISLNK(status.st_mode)           ? WaitingRowsFile::Refusal::SymbolicLink
                                            : refusalOf(status, folderOf(path));
    if (refusal != WaitingRowsFile::Refusal::None)
        return refusal;
    words = std::strerror(error);
    return WaitingRowsFile::Refusal::Unreadable;
}

} // namespace

WaitingRowsFile::WaitingRowsFile(std::filesystem::path path, std::size_t reserve)
    : m_path(std::move(path)), m_reserve(reserve) {}

WaitingRowsFile::~WaitingRowsFile() {
    close();
}

std::int64_t WaitingRowsFile::newLineId() {
    thread_local std::mt19937_64 numbers = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    for (;;)
        if (const auto id = std::int64_t(numbers() >> 1); id != 0)
            return id;
}

std::string WaitingRowsFile::line(const Entry& entry) {
    std::string body;
    escapeInto(body, entry.since);
    if (entry.id > 0) {
        char digits[kIdDigits];
        const char* const end = std::to_chars(digits, digits + kIdDigits, entry.id, 16).ptr;
        body.append("\t").append(1, kIdMark).append(kIdDigits - std::size_t(end - digits), '0');
        body.append(digits, std::size_t(end - digits));
    }
    for (const db::Value& value : entry.values) {
        body += '\t';
        fieldInto(body, value);
    }
    return crcText(body) + "\t" + body + "\n";
}

bool WaitingRowsFile::parse(std::string_view text, Entry& entry) {
    if (text.size() <= kCrcDigits || text[kCrcDigits] != '\t')
        return false;
    const std::string_view body = text.substr(kCrcDigits + 1);
    if (text.substr(0, kCrcDigits) != crcText(body))
        return false;
    entry = {};
    entry.id = 0; // unless the line has its number
    entry.values.reserve(std::size_t(std::count(body.begin(), body.end(), '\t')));
    for (std::size_t start = 0, field = 0;; ++field) {
        const std::size_t tab = body.find('\t', start);
        const std::string_view part = body.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (field == 0) {
            if (!unescape(part, entry.since))
                return false;
        } else if (field == 1 && part.starts_with(kIdMark)) {
            const std::string_view digits = part.substr(1);
            if (digits.size() != kIdDigits || !readWhole(digits, entry.id, 16) || entry.id <= 0)
                return false;
        } else {
            db::Value value;
            if (!parseField(part, value))
                return false;
            entry.values.push_back(std::move(value));
        }
        if (tab == std::string_view::npos)
            return true;
        start = tab + 1;
    }
}

WaitingRowsFile::Taken WaitingRowsFile::take() {
    close();
    Taken taken;
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(m_path.c_str(), kFlags);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(m_path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
        made = fd >= 0;
        if (made) // the next program on the database may be another user's of the folder's group
            platform::files::shareLikeFolder(fd, folderOf(m_path),
                                             platform::files::sharedFileMode(folderOf(m_path)));
    }
    if (fd < 0) {
        taken.refusal = whatStandsThere(m_path, errno, taken.error);
        return taken;
    }
    struct stat status {};
    std::string content;
    if (::fstat(fd, &status) != 0) {
        taken.refusal = Refusal::Unreadable;
        taken.error = std::strerror(errno);
    } else if ((taken.refusal = refusalOf(status, folderOf(m_path))) == Refusal::None &&
               !readAll(fd, status.st_size, content)) {
        taken.refusal = Refusal::Unreadable;
        taken.error = std::strerror(errno);
    }
    if (taken.refusal != Refusal::None) {
        ::close(fd);
        return taken;
    }
    if (made) // a power cut would otherwise lose the file's name
        syncFolder(m_path.parent_path());

    // Zero bytes after the last row are room; within a line they are what a crash left unwritten.
    const std::size_t end = content.find_last_not_of('\0') == std::string::npos ? 0 : content.find_last_not_of('\0') + 1;
    const std::string_view written(content.data(), end);
    std::string damaged;
    std::size_t storedLines = 0;
    for (std::size_t start = 0; start < end;) {
        const std::size_t lineEnd = written.find('\n', start);
        const bool whole = lineEnd != std::string_view::npos;
        const std::size_t stop = whole ? lineEnd + 1 : end;
        const std::string_view text = written.substr(start, (whole ? lineEnd : end) - start);
        Entry entry;
        if (markedStored(text)) {
            ++storedLines;
        } else if (whole && text.find('\0') == std::string_view::npos && parse(text, entry)) {
            // A last line without its line break was cut short, whatever its check says.
            taken.entries.push_back(std::move(entry));
            taken.lines.push_back(off_t(start));
        } else if (!text.empty()) {
            damaged.append(written.substr(start, stop - start));
            ++taken.damagedLines;
        }
        start = stop;
    }
    m_fd = fd;
    m_end = off_t(end);
    m_size = status.st_size;
    m_endsLine = end == 0 || written.back() == '\n';
    m_unmarked = taken.entries.size();
    if (!damaged.empty()) {
        if (const auto kept = platform::files::keepDamagedCopy(m_path, damaged))
            taken.damagedKeptAs = *kept; // left out of the file written anew; copied should that fail
        else
            m_unkeptDamage = damaged.back() == '\n' ? damaged : damaged + '\n';
    }
    // Without the rows stored: while the disk has no room for that, the marks keep them out.
    if (!(storedLines > 0 || !taken.damagedKeptAs.empty()) || !rewrite(taken.entries, taken.lines))
        allocateAhead();
    return taken;
}

off_t WaitingRowsFile::append(const Entry& entry) noexcept try {
    if (m_fd < 0)
        return -1;
    const std::string bytes = (m_endsLine ? "" : "\n") + line(entry);
    if (!writeAt(m_fd, bytes, m_end) || ::fdatasync(m_fd) != 0) {
        // Nothing of it may stay to join the next row: past the room it is cut off, within the room
        // it becomes room again.
        const off_t reached = m_end + off_t(bytes.size());
        if (reached > m_size)
            (void)::ftruncate(m_fd, m_size);
        if (const off_t within = std::min(reached, m_size) - m_end; within > 0)
            (void)writeAt(m_fd, std::string(std::size_t(within), '\0'), m_end);
        return -1;
    }
    const off_t at = m_end + (m_endsLine ? 0 : 1);
    m_end += off_t(bytes.size());
    m_size = std::max(m_size, m_end);
    m_endsLine = true;
    ++m_unmarked;
    if (m_size - m_end < off_t(m_reserve / 2))
        allocateAhead();
    return at;
} catch (...) {
    return -1;
}

bool WaitingRowsFile::markStored(const std::vector<off_t>& lines) noexcept try {
    if (m_fd < 0)
        return false;
    std::vector<off_t> at(lines);
    std::sort(at.begin(), at.end());
    if (!at.empty() && (at.front() < 0 || at.back() >= m_end))
        return false;
    // Marks near each other go in one write of the bytes they lie in, read first: a backlog of
    // thousands of rows stored at once costs a few writes, not one a row. The bytes between are
    // written as they were, so a crash part way leaves some rows marked and the others as they were.
    constexpr off_t kMostAtOnce = 1 << 20;
    std::string bytes;
    for (std::size_t first = 0; first < at.size();) {
        std::size_t past = first + 1;
        while (past < at.size() && at[past] + off_t(kCrcDigits) - at[first] <= kMostAtOnce)
            ++past;
        const off_t start = at[first];
        bytes.resize(std::size_t(at[past - 1] - start) + kCrcDigits);
        if (past - first > 1 && !readAt(m_fd, bytes, start))
            return false;
        for (std::size_t i = first; i < past; ++i)
            std::fill_n(bytes.begin() + (at[i] - start), kCrcDigits, kStoredMark);
        if (!writeAt(m_fd, bytes, start))
            return false;
        first = past;
    }
    if (::fdatasync(m_fd) != 0)
        return false;
    m_unmarked -= std::min(m_unmarked, lines.size());
    // Damaged lines no copy took stay where they are.
    if (m_unmarked == 0 && m_unkeptDamage.empty())
        clearRows();
    return true;
} catch (...) {
    return false;
}

void WaitingRowsFile::clearRows() noexcept try {
    // Every line there is marked: cut off, they are gone as they would be as room. Should the rest
    // not become room, the next row begins a line of its own after what is left.
    if (m_size > off_t(m_reserve) && ::ftruncate(m_fd, off_t(m_reserve)) == 0) {
        m_size = off_t(m_reserve);
        if (m_end > m_size) {
            m_end = m_size;
            m_endsLine = false;
        }
    }
    const std::string zeros(65536, '\0');
    for (off_t stop = m_end; stop > 0;) {
        const off_t start = std::max<off_t>(0, stop - off_t(zeros.size()));
        if (!writeAt(m_fd, std::string_view(zeros).substr(0, std::size_t(stop - start)), start))
            return;
        stop = start;
    }
    if (::fdatasync(m_fd) != 0)
        return;
    m_end = 0;
    m_endsLine = true;
} catch (...) {
}

bool WaitingRowsFile::rewrite(const std::vector<Entry>& entries, std::vector<off_t>& lines) noexcept try {
    if (m_fd < 0)
        return false;
    std::string text = m_unkeptDamage;
    std::vector<off_t> at;
    at.reserve(entries.size());
    for (const Entry& entry : entries) {
        at.push_back(off_t(text.size()));
        text += line(entry);
    }
    std::string temporary = m_path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only the rows' own bytes while the old file still holds its room: the room follows once the
    // old file has given its own back.
    const bool written = keepAccessOf(m_fd, fd) && writeAt(fd, text, 0) && ::fsync(fd) == 0;
    if (!written || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(m_path.parent_path());
    ::close(m_fd);
    m_fd = fd;
    m_end = m_size = off_t(text.size());
    m_endsLine = true;
    m_unmarked = entries.size();
    lines = std::move(at);
    allocateAhead();
    return true;
} catch (...) {
    return false;
}

void WaitingRowsFile::close() noexcept {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_end = m_size = 0;
    m_endsLine = true;
    m_unmarked = 0;
    m_unkeptDamage.clear();
}

void WaitingRowsFile::allocateAhead() noexcept {
    // Only zero bytes lie past the rows: what the reserve does not need goes back to the disk.
    const off_t ahead = m_end + off_t(m_reserve);
    if (m_size > ahead && ::ftruncate(m_fd, ahead) == 0)
        m_size = ahead;
    // Room while the disk has some; without it the rows go on being written while they can. Only
    // what lies past the file's end: the bytes before it are the file's already, and a try on a
    // full disk then costs the same however large the file is.
    if (ahead <= m_size || ::posix_fallocate(m_fd, m_size, ahead - m_size) != 0)
        return;
    struct stat status {};
    if (::fstat(m_fd, &status) == 0)
        m_size = status.st_size;
}

} // namespace APPCORE
