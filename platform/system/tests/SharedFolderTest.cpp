// Lock files, the registry's files and folder in a folder the users of a lab's group share: what one
// user's program made there, the next user's program takes, whatever umask the first one had.

#include "platform/system/SharedFolder.h"
#include "platform/system/Registry.h"
#include "platform/system/tests/OtherUser.h"
#include "platform/system/tests/ScopedEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace sharedfoldertest {

namespace fs = std::filesystem;
namespace files = platform::files;
namespace registry = platform::registry;
using otheruser::Access;
using otheruser::kAnna;
using otheruser::kBoris;
using otheruser::kLabGroup;

struct ScratchFolder {
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "shared-folder-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// A new file follows a folder its group may write: the group's bits as the folder's whatever the
// umask; the others get none, nor does the group of a folder it may not write.
TEST(SharedFolderTest, ANewFileTakesItsFoldersPermissions) {
    const ScratchFolder scratch;
    const mode_t mask = ::umask(022);
    const struct {
        mode_t folder;
        mode_t file;
        mode_t subfolder;
    } cases[] = {{0700, 0600, 0700},   {0750, 0600, 0700},   {0755, 0600, 0700}, {0770, 0660, 0770},
                 {02770, 0660, 02770}, {02775, 0660, 02770}, {0777, 0660, 0770}, {02750, 0600, 02700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = scratch.path / std::to_string(c.folder);
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        EXPECT_EQ(files::sharedFileMode(folder), c.file);
        const files::LockFileDescriptor lock = files::openLockFile(folder / "a.lock");
        ASSERT_GE(lock.fd, 0) << lock.error;
        EXPECT_TRUE(lock.writable);
        ::close(lock.fd);
        EXPECT_EQ(otheruser::accessOf(folder / "a.lock")->mode, c.file);
        ASSERT_TRUE(files::makeSharedFolder(folder / "sub"));
        EXPECT_EQ(otheruser::accessOf(folder / "sub")->mode, c.subfolder);
    }
    ::umask(mask);
}

// What stands in a lock file's place and is no lock file is refused, naming why; nothing is made or
// followed through it.
TEST(SharedFolderTest, WhatIsNoLockFileIsRefused) {
    const ScratchFolder scratch;
    const fs::path lock = scratch.path / "a.lock";
    fs::create_directory(lock);
    EXPECT_EQ(files::openLockFile(lock).error, EISDIR);
    fs::remove(lock);
    fs::create_symlink(scratch.path / "elsewhere", lock);
    const files::LockFileDescriptor throughLink = files::openLockFile(lock);
    EXPECT_EQ(throughLink.fd, -1);
    EXPECT_EQ(throughLink.error, ELOOP);
    EXPECT_FALSE(fs::exists(scratch.path / "elsewhere"));
    EXPECT_EQ(files::openLockFile(scratch.path / "missing" / "a.lock").error, ENOENT);
}

// Anna (umask 022) makes a lock file in the lab's folder; Boris, of the same group, takes it, for
// writing too. One that an earlier release left 0644 he takes for reading, which is a lock all the
// same: while he holds it, Anna's program cannot take it. One he may not even read is refused as
// such.
TEST(SharedFolderTest, ALockFileOneUserOfTheGroupMadeIsTakenByAnother) {
    if (!otheruser::canSwitchUsers())
        GTEST_SKIP() << "only the superuser can run parts of the test as other users";
    const otheruser::SharedFolder folder;
    const fs::path lock = folder / "a.lock";
    // "held" and whether for writing, or the error; taking it again from a process of its own while
    // held: "kept out" when the hold keeps it out.
    const auto take = [&](const otheruser::User& user) {
        return otheruser::runAs(user, 022, folder.path(), [&] {
            const files::LockFileDescriptor opened = files::openLockFile(lock);
            if (opened.fd < 0)
                return "error " + std::to_string(opened.error);
            if (::flock(opened.fd, LOCK_EX | LOCK_NB) != 0)
                return std::string("busy");
            const int other = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            const bool keptOut = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            return std::string(opened.writable ? "held for writing" : "held for reading") +
                   (keptOut ? ", kept out" : ", not kept out");
        });
    };

    EXPECT_EQ(take(kAnna), "held for writing, kept out");
    EXPECT_EQ(otheruser::accessOf(lock), (Access{kAnna.uid, kLabGroup, 0660}));
    EXPECT_EQ(take(kBoris), "held for writing, kept out");

    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    EXPECT_EQ(take(kBoris), "held for reading, kept out");
    ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
    EXPECT_EQ(take(kBoris), "error " + std::to_string(EACCES));
    EXPECT_EQ(otheruser::accessOf(lock), (Access{kAnna.uid, kLabGroup, 0600})) << "the file was changed";
}

// A folder without its set-group-ID bit gives a new file its maker's own group: the lock file is
// given the folder's, of which the maker is a member, so that the rest of the group may write it.
TEST(SharedFolderTest, ALockFileTakesTheFoldersGroupWhereTheFolderDoesNotGiveIt) {
    if (!otheruser::canSwitchUsers())
        GTEST_SKIP() << "only the superuser can run parts of the test as other users";
    const otheruser::SharedFolder folder(0770);
    const otheruser::User anna{kAnna.uid, kAnna.uid, {kLabGroup}};
    EXPECT_EQ(otheruser::runAs(anna, 022, folder.path(),
                               [&] {
                                   const files::LockFileDescriptor opened =
                                       files::openLockFile(folder / "a.lock");
                                   ::close(opened.fd);
                                   return std::to_string(opened.error);
                               }),
              "0");
    EXPECT_EQ(otheruser::accessOf(folder / "a.lock"), (Access{kAnna.uid, kLabGroup, 0660}));
}

// The registry of a data folder the lab's users share: the first user's program makes its folder,
// files and lock files with the group's permissions, and each user's change is the other's to read
// and build on; also where the lock files are an earlier release's, which the second user may only
// read.
TEST(SharedFolderTest, TheRegistryOfASharedDataFolderIsEveryUsersOfItsGroup) {
    if (!otheruser::canSwitchUsers())
        GTEST_SKIP() << "only the superuser can run parts of the test as other users";
    const otheruser::SharedFolder folder;
    constexpr wchar_t kKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    // Writes the value as the user and reads the other; what it read, or the failure.
    const auto writeAndRead = [&](const otheruser::User& user, const wchar_t* mine, const wchar_t* theirs) {
        return otheruser::runAs(user, 022, folder.path(), [&] {
            ::setenv("ORVANTA_HOME", folder.path().c_str(), 1);
            registry::resetForTests();
            if (const registry::Error e = registry::writeString(registry::kLocalMachine, kKey, mine, L"set"))
                return "write failed: " + std::to_string(e) + " " + registry::lastWriteFailure().message();
            std::wstring read;
            if (const registry::Error e = registry::readString(registry::kLocalMachine, kKey, theirs, &read))
                return "read failed: " + std::to_string(e);
            return std::string(read.begin(), read.end());
        });
    };

    EXPECT_EQ(writeAndRead(kAnna, L"Anna", L"Anna"), "set");
    const fs::path files = folder / "registry";
    EXPECT_EQ(otheruser::accessOf(files), (Access{kAnna.uid, kLabGroup, 02770}));
    EXPECT_EQ(otheruser::accessOf(files / "machine.reg"), (Access{kAnna.uid, kLabGroup, 0660}));
    EXPECT_EQ(otheruser::accessOf(files / "machine.reg.lock"), (Access{kAnna.uid, kLabGroup, 0660}));
    EXPECT_EQ(writeAndRead(kBoris, L"Boris", L"Anna"), "set");
    EXPECT_EQ(otheruser::accessOf(files / "machine.reg"), (Access{kBoris.uid, kLabGroup, 0660}));

    for (const char* lock : {"machine.reg.lock", "user.reg.lock"})
        ASSERT_EQ(::chmod((files / lock).c_str(), 0644), 0);
    EXPECT_EQ(writeAndRead(kBoris, L"Boris again", L"Anna"), "set");
    EXPECT_EQ(writeAndRead(kAnna, L"Anna again", L"Boris again"), "set");
}

} // namespace sharedfoldertest
