#include "mainprogram/SingleInstanceChannel.h"

#include "InstanceTestSupport.h"
#include "platform/system/tests/OtherUser.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

using SingleInstanceChannelTest = instancetest::DataFolderTest;

TEST_F(SingleInstanceChannelTest, ASocketLeftByADeadCopyIsTakenOver) {
    // What a copy that was killed leaves behind: the socket file, with nobody listening.
    {
        const std::string path = (m_home / "ZivorAruva.socket").string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    int activations = 0;
    SingleInstanceChannel first(kWindowClassName, m_home);
    EXPECT_FALSE(first.findRunning());
    ASSERT_TRUE(first.registerClass([&] { ++activations; }));

    EXPECT_TRUE(instancetest::secondStart(m_home));
    EXPECT_EQ(activations, 1);
}

// In a data folder the users of a lab's group share, the lock file one user's program left (the one
// an earlier release made 0644 too) keeps no other user of the group from starting; the lock file it
// makes is the group's to write.
TEST_F(SingleInstanceChannelTest, ALockFileAnotherUserOfTheFolderLeftKeepsNoOneFromStarting) {
    if (!otheruser::canSwitchUsers())
        GTEST_SKIP() << "only the superuser can run parts of the test as other users";
    const otheruser::SharedFolder folder;
    const fs::path lock = folder / "ZivorAruva.lock";
    const auto start = [&](const otheruser::User& user) {
        return otheruser::runAs(user, 022, folder.path(), [&] {
            try {
                SingleInstanceChannel channel(kWindowClassName, folder.path());
                return std::string(channel.findRunning() ? "found a running copy" : "none runs");
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
        });
    };
    EXPECT_EQ(start(otheruser::kAnna), "none runs");
    EXPECT_EQ(otheruser::accessOf(lock),
              (otheruser::Access{otheruser::kAnna.uid, otheruser::kLabGroup, 0660}));
    EXPECT_EQ(start(otheruser::kBoris), "none runs");
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    EXPECT_EQ(start(otheruser::kBoris), "none runs");
}

TEST_F(SingleInstanceChannelTest, ADataFolderWithALongPathWorks) {
    const fs::path folder = m_home / std::string(60, 'a') / std::string(60, 'b');
    fs::create_directories(folder);
    int activations = 0;
    SingleInstanceChannel first(kWindowClassName, folder);
    EXPECT_FALSE(first.findRunning());
    ASSERT_TRUE(first.registerClass([&] { ++activations; }));

    EXPECT_TRUE(instancetest::secondStart(folder));
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(instancetest::secondStart(m_home)); // another data folder: another user's copy
}

// A start on another display (a second virtual display, another desktop) learns where the running
// copy's window came forward: there, not in front of its own user.
TEST_F(SingleInstanceChannelTest, ASecondStartLearnsTheDisplayOfTheRunningCopy) {
    int activations = 0;
    SingleInstanceChannel first(kWindowClassName, m_home, ":7");
    EXPECT_FALSE(first.findRunning());
    ASSERT_TRUE(first.registerClass([&] { ++activations; }));
    const struct {
        const char* screen;
        bool shownHere;
    } cases[] = {{":7", true}, {":8", false}, {"wayland-1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        std::string running;
        bool shownHere = !c.shownHere;
        EXPECT_TRUE(instancetest::secondStart(m_home, c.screen, [&](const SingleInstanceChannel& second) {
            running = second.runningScreen();
            shownHere = second.runningShownHere();
        }));
        EXPECT_EQ(running, ":7");
        EXPECT_EQ(shownHere, c.shownHere);
    }
    EXPECT_EQ(activations, 3);
}

} // namespace
