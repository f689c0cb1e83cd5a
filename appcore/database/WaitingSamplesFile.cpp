/*
 * Turns sample rows into checked text lines and back, and keeps them in a file beside the database
 * file. A row passes through field and escapeInto into line, which puts a CRC of the body in
 * front; read goes the opposite way through parse, parseField and unescape. Tabs separate fields
 * and line feeds separate rows, so the format depends on both being escaped inside text. append
 * adds one line at the end, while replace writes a whole new file and renames it over the old one.
 * Both sync the file's contents before they return true.
 */
#include "appcore/database/WaitingSamplesFile.h"

#include "platform/system/Crc32.h"
#include "platform/system/Format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace APPCORE {

namespace db = platform::database;

namespace {

// Appends to out without clearing it, so callers can put a type mark in first. The backslash is
// escaped as well; otherwise a text holding a backslash followed by t would come back as a tab.
void escapeInto(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// Reverses escapeInto. An unknown escape or a lone backslash at the end gives false, and out then
// holds only the part decoded so far.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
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
        default: return false;
        }
    }
    return true;
}

// N null, I integer, R real (hexadecimal, exact), T text (UTF-8, escaped). Blobs are no sample value.
std::string field(const db::Value& value) {
    std::string out;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        out = "I" + std::to_string(*integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        char buffer[64];
        // %a writes the exact binary value, which strtod reads back without rounding; 0.5 becomes
        // R0x1p-1.
        std::snprintf(buffer, sizeof buffer, "R%a", *real);
        out = buffer;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        out = "T";
        escapeInto(out, *text);
    } else if (const auto* wide = std::get_if<std::wstring>(&value)) {
        // Shares the mark of narrow text, so parseField gives it back as a std::string in UTF-8,
        // not as a std::wstring.
        out = "T";
        escapeInto(out, platform::format::wideToUtf8(*wide));
    } else {
        out = "N";
    }
    return out;
}

// Reads what field wrote. On false, value may already have been changed, so it must not be used.
bool parseField(std::string_view text, db::Value& value) {
    if (text.empty())
        return false;
    const std::string rest(text.substr(1));
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look bad.
    errno = 0;
    switch (text[0]) {
    case 'N':
        value = db::kNull;
        return rest.empty();
    case 'I': {
        const long long integer = std::strtoll(rest.c_str(), &end, 10);
        value = std::int64_t{integer};
        // The empty check is needed because strtoll takes an empty string as 0 with end at the
        // terminator. "I" alone, "I12x" and a number beyond 64 bits are all refused.
        return !rest.empty() && *end == '\0' && errno == 0;
    }
    case 'R': {
        const double real = std::strtod(rest.c_str(), &end);
        value = real;
        return !rest.empty() && *end == '\0';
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

// write may take fewer bytes than asked for, so the rest is offered again until nothing is left. A
// call interrupted by a signal is repeated.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

// Syncing a file secures its contents, but a new, renamed or removed name belongs to the folder
// and needs this sync too. It is best effort: a failure is not reported.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

WaitingSamplesFile::WaitingSamplesFile(const std::filesystem::path& databaseFile)
    : m_path(databaseFile.string() + ".waiting") {}

// The CRC covers the body as escaped, without the line feed. An entry with since "S" and the
// values 5 and null has the body S, tab, I5, tab, N, preceded by eight hexadecimal digits and a
// tab.
std::string WaitingSamplesFile::line(const Entry& entry) {
    std::string body;
    escapeInto(body, entry.since);
    for (const db::Value& value : entry.values)
        body += "\t" + field(value);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08" PRIx32, platform::crc32(body));
    return std::string(crc) + "\t" + body + "\n";
}

bool WaitingSamplesFile::parse(const std::string& text, Entry& entry) {
    // Eight digits and a tab make nine characters, so the body starts at index 9. The size is
    // tested first to keep text[8] in range.
    if (text.size() < 9 || text[8] != '\t')
        return false;
    const std::string body = text.substr(9);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08" PRIx32, platform::crc32(body));
    if (text.compare(0, 8, crc) != 0)
        return false;
    // Cleared only once the check has passed, so a line with a wrong CRC leaves the caller's entry
    // as it was.
    entry = {};
    std::size_t start = 0;
    bool first = true;
    // Splits at real tabs only, since tabs inside text are escaped. In S, tab, I5, tab, N the
    // parts start at 0, 2 and 5; the last finds no further tab and ends the loop.
    for (;;) {
        const std::size_t tab = body.find('\t', start);
        const std::string_view part = std::string_view(body).substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (first) {
            if (!unescape(part, entry.since))
                return false;
            first = false;
        } else {
            db::Value value;
            if (!parseField(part, value))
                return false;
            entry.values.push_back(std::move(value));
        }
        if (tab == std::string::npos)
            return true;
        start = tab + 1;
    }
}

bool WaitingSamplesFile::append(const Entry& entry) const noexcept try {
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat before {};
    // The size before writing is what a failed append is cut back to; when it cannot be read,
    // nothing is written.
    const bool measured = ::fstat(fd, &before) == 0;
    const bool written = measured && writeAll(fd, line(entry)) && ::fsync(fd) == 0;
    // Part of a line left by a disk that filled up would join the next line and cost it its check.
    if (!written && measured)
        (void)::ftruncate(fd, before.st_size);
    ::close(fd);
    if (written)
        syncFolder(m_path.parent_path()); // a file made just now
    return written;
} catch (...) {
    return false;
}

bool WaitingSamplesFile::replace(const std::vector<Entry>& entries) const noexcept try {
    if (entries.empty()) {
        std::error_code error;
        // Removing a file that is not there is no error, so replacing nothing by nothing succeeds.
        std::filesystem::remove(m_path, error);
        if (error)
            return false;
        syncFolder(m_path.parent_path());
        return true;
    }
    std::string text;
    for (const Entry& entry : entries)
        text += line(entry);
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // writes the chosen name over the X characters, and the later calls use that name.
    std::string temporary = m_path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // The contents must be on disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(m_path.parent_path());
    return true;
} catch (...) {
    // Building the text can run out of memory, and an exception leaving a noexcept function would
    // end the program.
    return false;
}

std::vector<WaitingSamplesFile::Entry> WaitingSamplesFile::read(std::size_t* damaged) const {
    std::vector<Entry> entries;
    std::size_t bad = 0;
    // A missing file simply fails to open, which yields no rows and a damaged count of zero.
    std::ifstream in(m_path, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        // The last line without its line break was cut short; its check fails too.
        Entry entry;
        // getline sets eof only when the text ended without a line feed. After a complete last
        // line the next call reads nothing and ends the loop, so nothing is counted as damaged.
        if (in.eof() || !parse(text, entry))
            ++bad;
        else
            entries.push_back(std::move(entry));
    }
    if (damaged)
        *damaged = bad;
    return entries;
}

} // namespace APPCORE
