#pragma once

// For the tests of what a disk that fills up for real does to a program: a small tmpfs mounted over
// a folder, in a mount namespace of the process's own (inherited by the processes it starts, gone
// with the last of them), so that nothing of it reaches the machine's mounts. The superuser needs
// only the mount namespace; any other user gets a user namespace with it, which only a process of a
// single thread may enter. Where neither is allowed (a container without the privilege), the
// functions say why, and the test says so and skips.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace platform::test {

class SmallDisk {
public:
    // Gives this process mounts of its own; empty when it did, else why not.
    static std::string enterPrivateMounts() {
        if (::unshare(CLONE_NEWNS) != 0) {
            if (errno != EPERM)
                return std::string("no mount namespace: ") + std::strerror(errno);
            const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("no user and mount namespace: ") + std::strerror(errno);
            if (!writeTo("/proc/self/setgroups", "deny") || !writeTo("/proc/self/uid_map", "0 " + uid + " 1") ||
                !writeTo("/proc/self/gid_map", "0 " + gid + " 1"))
                return "cannot map the user into its namespace";
        }
        // Mounts made from here on reach no other namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        return {};
    }

    // A file system of that many bytes over the folder; empty when mounted, else why not.
    static std::string mount(const std::filesystem::path& folder, std::size_t bytes) {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, sizeOption(bytes).c_str()) != 0)
            return std::string("cannot mount a file system: ") + std::strerror(errno);
        return {};
    }

    // Takes the file system off the folder (at once, even with files open on it): the folder's own
    // contents show again, and whoever removes it at the end can.
    static void unmount(const std::filesystem::path& folder) { ::umount2(folder.c_str(), MNT_DETACH); }

    // Writes the file "filler" in the folder until the disk takes no more byte.
    static void fill(const std::filesystem::path& folder) {
        const int fd = ::open((folder / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        for (std::size_t chunk : {std::size_t(65536), std::size_t(4096), std::size_t(1)}) {
            const std::string bytes(chunk, 'x');
            while (::write(fd, bytes.data(), bytes.size()) > 0) {
            }
        }
        ::close(fd);
    }

    // Gives that many bytes of the filler back to the disk (all of it without a number).
    static void giveBack(const std::filesystem::path& folder, std::size_t bytes = SIZE_MAX) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(folder / kFiller, error);
        if (!error)
            std::filesystem::resize_file(folder / kFiller, bytes >= size ? 0 : size - bytes, error);
    }

private:
    static constexpr char kFiller[] = "filler";

    static std::string sizeOption(std::size_t bytes) { return "size=" + std::to_string(bytes) + ",mode=0755"; }

    static bool writeTo(const char* file, const std::string& text) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        return written;
    }
};

} // namespace platform::test
