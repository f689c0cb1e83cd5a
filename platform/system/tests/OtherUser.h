#pragma once

// Parts of a test run as other users of the system, as on a lab PC whose users share one data
// folder: a forked child drops to the user's ids (no passwd entry needed) and umask, runs the part and
// tells its text back. Only the superuser can switch users; CI runs as the superuser, whom file modes
// do not stop, which is why such cases need this at all. A test skips where it cannot switch.

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace otheruser {

struct User {
    uid_t uid;
    gid_t gid;                      // the user's own group, which new files get
    std::vector<gid_t> groups = {}; // the other groups the user is a member of
};

// Two users of one lab group. Numbers no system account is likely to have.
inline constexpr gid_t kLabGroup = 47110;
inline const User kAnna{47111, kLabGroup};
inline const User kBoris{47112, kLabGroup};

inline bool canSwitchUsers() {
    return ::geteuid() == 0;
}

// Runs work as user with the umask, from the folder (its working folder, so that relative names
// reach it without the user passing through the folders above it); the text work returns, or
// nothing when the child could not switch or did not end well. work must not wait for this
// process's other threads: the child has none of them.
inline std::optional<std::string> runAs(const User& user, mode_t mask, const std::filesystem::path& folder,
                                        const std::function<std::string()>& work) {
    int told[2];
    if (::pipe(told) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        std::string text;
        if (::chdir(folder.c_str()) == 0 && ::setgroups(user.groups.size(), user.groups.data()) == 0 &&
            ::setresgid(user.gid, user.gid, user.gid) == 0 &&
            ::setresuid(user.uid, user.uid, user.uid) == 0) {
            ::umask(mask);
            ::prctl(PR_SET_DUMPABLE, 1); // its own /proc entries stay its own
            try {
                text = "+" + work();
            } catch (const std::exception& error) {
                text = std::string("!") + error.what();
            }
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(told[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(told[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(told[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(told[0]);
    int status = 0;
    if (child < 0)
        return std::nullopt;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || text.empty() || text[0] != '+')
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    return text.substr(1);
}

// A folder the lab's users share: group kLabGroup, 2770 (as a lab sets one up), made in a place
// every user can reach (the test's temporary folder where its parents let them pass, else /tmp),
// removed with what is in it.
class SharedFolder {
public:
    explicit SharedFolder(mode_t mode = 02770) {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (!reachable(base))
            base = "/tmp";
        std::string pattern = (base / "orvanta-shared-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        if (::chown(m_path.c_str(), 0, kLabGroup) != 0 || ::chmod(m_path.c_str(), mode) != 0)
            throw std::runtime_error("cannot share " + m_path.string());
    }
    ~SharedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    static bool reachable(const std::filesystem::path& folder) {
        for (std::filesystem::path at = std::filesystem::absolute(folder);; at = at.parent_path()) {
            struct stat status {};
            if (::stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
                return false;
            if (at == at.parent_path())
                return true;
        }
    }

    std::filesystem::path m_path;
};

// The owner, group and permission bits of a file, as a test compares them.
struct Access {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const Access&) const = default;
};

inline void PrintTo(const Access& access, std::ostream* out) {
    *out << "owner " << access.owner << ", group " << access.group << ", mode 0" << std::oct << access.mode
         << std::dec;
}

inline std::optional<Access> accessOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0)
        return std::nullopt;
    return Access{status.st_uid, status.st_gid, mode_t(status.st_mode & 07777)};
}

} // namespace otheruser
