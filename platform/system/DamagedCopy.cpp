/*
 * Keeps a byte-for-byte copy of damaged content beside its file. It first looks for an earlier
 * copy with the same bytes, so repeated calls do not pile up duplicates, and otherwise creates a
 * new file under a name that is still free. A copy is reported only after it has been written in
 * full and synced.
 */
#include "platform/system/DamagedCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace platform::files {

namespace {

constexpr std::string_view kDamagedInfix = ".damaged-";
constexpr int kMostNames = 100; // copies made within one second

bool holdsBytes(const std::filesystem::path& path, std::string_view bytes) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO
    // that happens to match the prefix.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[65536];
    bool readWhole = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            readWhole = n == 0;
            break;
        }
        text.append(buffer, std::size_t(n));
        // A longer file cannot match, so reading stops and readWhole stays false.
        if (text.size() > bytes.size())
            break;
    }
    ::close(fd);
    return readWhole && text == bytes;
}

// One write may take fewer bytes than asked, so the rest is offered again until none is left.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const std::string prefix = file.filename().string() + std::string(kDamagedInfix);
    std::error_code ec;
    // If the folder cannot be opened for listing, ec takes the error and the loop does not run.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().starts_with(prefix) && holdsBytes(entry.path(), bytes))
            return entry.path();
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    for (int n = 0; n < kMostNames; ++n) {
        const std::filesystem::path candidate = folder / (prefix + stamp + (n ? "-" + std::to_string(n) : ""));
        // O_EXCL makes a taken name fail with EEXIST instead of overwriting an earlier copy; the
        // loop then tries -1, -2 and so on up to -99.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        const bool kept = writeAll(fd, bytes) && ::fsync(fd) == 0;
        ::close(fd);
        if (kept)
            return candidate;
        ::unlink(candidate.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace platform::files
