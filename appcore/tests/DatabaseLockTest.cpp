// The hold on a database in a folder the users of a lab's group share, as a lab PC has it: what one
// user's program left there (the lock file, the file of waiting rows) keeps out no other user of the
// group, and a lock file that truly cannot be had is told as such.

#include "appcore/database/DatabaseLock.h"
#include "appcore/database/WaitingRowsFile.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/system/tests/OtherUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace databaselocktest {

namespace fs = std::filesystem;
namespace db = platform::database;
using APPCORE::WaitingRowsFile;
using otheruser::Access;
using otheruser::kAnna;
using otheruser::kBoris;
using otheruser::kLabGroup;

constexpr std::size_t kRoom = 4096;

// A lab's database: made once, then the group's to write, as the lab sets it up.
struct LabDatabase {
    LabDatabase() {
        db::createDatabase(file);
        if (::chown(file.c_str(), kAnna.uid, kLabGroup) != 0 || ::chmod(file.c_str(), 0660) != 0)
            throw std::runtime_error("cannot share " + file.string());
    }
    otheruser::SharedFolder folder;
    fs::path file = folder / "samples.mdb";
    fs::path lock = folder / "samples.mdb.lock";
    fs::path waiting = folder / "samples.mdb.waiting";
};

// What the user's program does with the database: takes the hold, and holding it, takes the rows
// waiting beside it, stores them as errors and marks them stored; what a second hold taken meanwhile
// finds. Then, if asked, leaves a row of its own waiting (its disk full, say) and ends.
std::string runTheProgram(const LabDatabase& lab, const otheruser::User& user,
                          const char* leaveWaiting = nullptr) {
    return otheruser::runAs(
               user, 022, lab.folder.path(),
               [&] {
                   const DatabaseLock hold(lab.file);
                   if (!hold.held())
                       return std::string(hold.inUseElsewhere() ? "in use elsewhere" : "error ") +
                              std::to_string(hold.error());
                   const DatabaseLock second(lab.file);
                   std::string said = second.inUseElsewhere() ? "held, a second hold kept out"
                                                              : "held, a second hold not kept out";
                   WaitingRowsFile rows(lab.waiting, kRoom);
                   const WaitingRowsFile::Taken taken = rows.take();
                   if (taken.refusal != WaitingRowsFile::Refusal::None)
                       return said + ", the waiting rows refused " + std::to_string(int(taken.refusal)) +
                              " " + taken.error;
                   db::Connection connection(lab.file);
                   for (const WaitingRowsFile::Entry& entry : taken.entries) {
                       db::Statement insert(
                           connection,
                           "INSERT INTO Errors (Timestamp, Reason, Level, Tray) VALUES (?, ?, 2, 1)");
                       insert.bindText(1, entry.since);
                       insert.bindText(2, std::get<std::string>(entry.values.at(0)));
                       insert.step();
                       said += ", stored " + std::get<std::string>(entry.values.at(0));
                   }
                   if (!rows.markStored(taken.lines))
                       said += ", not marked";
                   if (leaveWaiting) {
                       WaitingRowsFile::Entry entry;
                       entry.since = "2026-01-10 08:00:00";
                       entry.values = {std::string(leaveWaiting)};
                       if (rows.append(entry) < 0)
                           said += ", could not leave a row";
                   }
                   return said;
               })
        .value_or("no child");
}

std::string reasons(const fs::path& file) {
    db::Connection connection(file);
    db::Statement select(connection,
                         "SELECT group_concat(Reason, ' ') FROM (SELECT Reason FROM Errors ORDER BY rowid)");
    return select.step() && !select.isNull(0) ? select.columnText(0) : std::string();
}

// Anna's program (umask 022) holds the database and ends with a row waiting; Boris's, of the same
// group, then takes the hold, the waiting row and stores it; and so back. The lock file and the file
// of waiting rows are the group's to write.
TEST(DatabaseLockTest, WhatOneUserOfTheLabLeftIsTakenByTheNext) {
    if (!otheruser::canSwitchUsers())
        GTEST_SKIP() << "only the superuser can run parts of the test as other users";
    const LabDatabase lab;
    EXPECT_EQ(runTheProgram(lab, kAnna, "left by Anna"), "held, a second hold kept out");
    EXPECT_EQ(otheruser::accessOf(lab.lock), (Access{kAnna.uid, kLabGroup, 0660}));
    EXPECT_EQ(otheruser::accessOf(lab.waiting), (Access{kAnna.uid, kLabGroup, 0660}));

    EXPECT_EQ(runTheProgram(lab, kBoris, "left by Boris"),
              "held, a second hold kept out, stored left by Anna");
    EXPECT_EQ(runTheProgram(lab, kAnna), "held, a second hold kept out, stored left by Boris");
    EXPECT_EQ(reasons(lab.file), "left by Anna left by Boris");
}

// A lock file an earlier release left (0644 of its maker): the next user of the group takes the hold
// all the same, through a descriptor open for reading, which keeps a second hold out as any does.
// One the next user may not even read keeps that user out, and says so: not in use elsewhere, the
// system's reason. Neither is changed.
TEST(DatabaseLockTest, AnotherUsersLockFileKeepsOutOnlyWhoMayNotReadIt) {
    if (!otheruser::canSwitchUsers())
        GTEST_SKIP() << "only the superuser can run parts of the test as other users";
    const LabDatabase lab;
    ASSERT_EQ(runTheProgram(lab, kAnna), "held, a second hold kept out");
    ASSERT_EQ(::chmod(lab.lock.c_str(), 0644), 0);
    EXPECT_EQ(runTheProgram(lab, kBoris), "held, a second hold kept out");
    EXPECT_EQ(otheruser::accessOf(lab.lock), (Access{kAnna.uid, kLabGroup, 0644}));

    ASSERT_EQ(::chmod(lab.lock.c_str(), 0600), 0);
    EXPECT_EQ(runTheProgram(lab, kBoris), "error " + std::to_string(EACCES));
    EXPECT_EQ(otheruser::accessOf(lab.lock), (Access{kAnna.uid, kLabGroup, 0600}));
}

} // namespace databaselocktest
