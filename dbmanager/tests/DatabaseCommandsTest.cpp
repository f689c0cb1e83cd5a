// The commands against a working database another program holds, what they say when done, and the
// words a failure is told in.

#include "dbmanager/DatabaseCommands.h"
#include "dbmanager/DbStrings.h"
#include "dbmanager/files/DatabaseFiles.h"
#include "dbmanager/tests/DbTestFiles.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Schema.h"
#include "platform/system/Format.h"
#include "platform/system/tests/OtherUser.h"
#include "platform/system/tests/SmallDisk.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <locale>
#include <sqlite3.h>
#include <sys/mount.h>
#include <system_error>
#include <vector>

using namespace DBMANAGER;
namespace fs = std::filesystem;
namespace db = platform::database;

namespace {

constexpr char kHeldCutoff[] = "2026-02-01 00:00:00";

template <class... Args> std::wstring commandText(unsigned id, const Args&... args) {
    return platform::format::formatPositional(std::locale::classic(), programString(id), args...);
}

std::wstring shownPath(const fs::path& file) {
    return platform::format::utf8ToWide(file.string());
}

// A working database with one sample before kHeldCutoff, {A1}, and an archive to import with {I1}.
struct CommandFiles {
    CommandFiles() {
        db::createDatabase(working);
        dbtest::addSample(working, "{A1}", "2026-01-10 08:00:00");
        db::createDatabase(imported);
        dbtest::addSample(imported, "{I1}", "2025-01-01 08:00:00");
    }
    dbtest::ScratchFolder folder;
    fs::path working = folder / "samples.mdb";
    fs::path archive = folder / "old.mdb";
    fs::path imported = folder / "imported.mdb";
};

struct Command {
    const char* name;
    std::function<bool(dbtest::RecordingReporter&)> run;
    std::wstring done;
};

// Every command on the working database, as the frame runs them: an archive that removes the rows up
// to kHeldCutoff into `archive`, an import of `imported`, a repair and compaction.
std::vector<Command> everyCommand(const fs::path& working, const fs::path& archive,
                                  const fs::path& imported) {
    return {
        {"archive and remove",
         [=](dbtest::RecordingReporter& r) {
             return archiveOldData(working, {archive, kHeldCutoff, true}, r);
         },
         commandText(kArchivedAndRemovedString, std::wstring(L"2026-02-01 00:00:00"), shownPath(archive))},
        {"import", [=](dbtest::RecordingReporter& r) { return importArchive(working, imported, r); },
         commandText(kImportCountsString, 1, 0)},
        {"repair and compact", [=](dbtest::RecordingReporter& r) { return repairAndCompact(working, r); },
         commandText(kRepairedString, shownPath(working))},
    };
}

// Each command, and the look before a command asks for its files, refuses with that one text and
// leaves every file as it was.
void expectEachRefused(const std::vector<Command>& commands, const fs::path& working, const fs::path& archive,
                       const std::wstring& refusal) {
    const std::string before = dbtest::contentOf(working);
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        dbtest::RecordingReporter reporter;
        EXPECT_FALSE(command.run(reporter));
        EXPECT_EQ(reporter.failures, std::vector<std::wstring>{refusal});
        EXPECT_TRUE(reporter.informations.empty());
        EXPECT_TRUE(dbtest::contentOf(working) == before) << "the working database changed";
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_FALSE(fs::exists(backupFileOf(working)));
    }
    dbtest::RecordingReporter reporter;
    EXPECT_FALSE(workingDatabaseFree(working, reporter));
    EXPECT_EQ(reporter.failures, std::vector<std::wstring>{refusal});
}

} // namespace

TEST(DatabaseCommandsTest, NoCommandChangesADatabaseAnotherProgramHoldsAndEachSaysWhenItIsDone) {
    const CommandFiles files;
    const fs::path& working = files.working;
    const fs::path& archive = files.archive;
    dbtest::addSample(working, "{A2}", "2026-03-01 08:00:00");
    dbtest::addError(working, "e-old", "2025-12-01 00:00:00");

    const std::vector<Command> commands = everyCommand(working, archive, files.imported);
    {
        dbtest::HoldingProcess mainProgram(working);
        expectEachRefused(commands, working, archive,
                          commandText(kHeldByString, shownPath(working),
                                      platform::format::utf8ToWide(dbtest::thisProgram()),
                                      std::int64_t{mainProgram.process()}));
    }

    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        dbtest::RecordingReporter reporter;
        EXPECT_TRUE(command.run(reporter));
        EXPECT_TRUE(reporter.failures.empty());
        EXPECT_EQ(reporter.informations, std::vector<std::wstring>{command.done});
    }
    EXPECT_EQ(dbtest::rowsOf(working, "Samples"), "{A2} {I1}");
    EXPECT_EQ(dbtest::rowsOf(archive, "Samples"), "{A1}");
    dbtest::RecordingReporter reporter;
    EXPECT_TRUE(workingDatabaseFree(working, reporter));
    EXPECT_TRUE(reporter.failures.empty());
}

// A lock file the manager cannot open or lock proves no other program but excludes none: one run by
// the file's owner may hold the database. Every command refuses, says why (the owner and the mode
// where the file can be looked at), and changes nothing. A folder in its place and a link to itself
// stop even the superuser, as which CI runs.
TEST(DatabaseCommandsTest, NoCommandWorksOnADatabaseWhoseLockFileCannotBeHad) {
    const CommandFiles files;
    const fs::path& working = files.working;
    const fs::path lockFile = files.folder / "samples.mdb.lock";
    const std::wstring me = platform::format::utf8ToWide(dbtest::myUserName());
    const auto reason = [](int error) {
        return platform::format::utf8ToWide(std::generic_category().message(error));
    };

    struct Case {
        const char* what;
        std::function<void()> make;
        std::wstring refusal;
    };
    const Case cases[] = {
        {"a folder in its place",
         [&] {
             fs::create_directory(lockFile);
             fs::permissions(lockFile, fs::perms(0750));
         },
         commandText(kLockFileRefusedString, shownPath(lockFile), reason(EISDIR), me, std::wstring(L"0750"),
                     shownPath(working), programString(kLockFileReplacedAdvice))},
        {"a link to itself", [&] { fs::create_symlink(lockFile.filename(), lockFile); },
         commandText(kLockFileRefusedString, shownPath(lockFile), reason(ELOOP), me, std::wstring(L"0777"),
                     shownPath(working), programString(kLockFileReplacedAdvice))},
        // Links are not followed: one laid in a shared folder would have the lock taken, made or
        // written anywhere the user may write.
        {"a link to a file", [&] { fs::create_symlink(files.imported, lockFile); },
         commandText(kLockFileRefusedString, shownPath(lockFile), reason(ELOOP), me, std::wstring(L"0777"),
                     shownPath(working), programString(kLockFileReplacedAdvice))},
    };
    const std::vector<Command> commands = everyCommand(working, files.archive, files.imported);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(lockFile);
        c.make();
        expectEachRefused(commands, working, files.archive, c.refusal);
        EXPECT_EQ(dbtest::rowsOf(working, "Samples"), "{A1}");
    }
    fs::remove(lockFile);
    dbtest::RecordingReporter reporter;
    EXPECT_TRUE(repairAndCompact(working, reporter));
    EXPECT_TRUE(reporter.failures.empty());
}

// In a folder the lab's users share, a lock file one user's program left keeps out no other user of
// the lab's group, also one an earlier release made 0644: taking the lock needs no more than reading
// it. The working file, another user's, keeps its access, which its owner alone could change. A lock
// file another user truly cannot read is refused with its owner and mode and the advice that fits.
TEST(DatabaseCommandsTest, ALockFileAnotherUserLeftKeepsOutOnlyWhoCannotReadIt) {
    if (!otheruser::canSwitchUsers())
        GTEST_SKIP() << "only the superuser can run parts of the test as other users";
    const otheruser::SharedFolder folder;
    const fs::path working = folder / "samples.mdb";
    const fs::path lockFile = folder / "samples.mdb.lock";
    db::createDatabase(working);
    dbtest::addSample(working, "{A1}", "2026-01-10 08:00:00");
    for (const fs::path& file : {working, lockFile}) {
        std::ofstream{file, std::ios::app}.flush();
        ASSERT_EQ(::chown(file.c_str(), otheruser::kAnna.uid, otheruser::kLabGroup), 0);
    }
    ASSERT_EQ(::chmod(working.c_str(), 0660), 0);
    const auto repairAsBoris = [&] {
        return otheruser::runAs(otheruser::kBoris, 022, folder.path(), [&] {
            dbtest::RecordingReporter reporter;
            const bool done = repairAndCompact(working, reporter);
            std::string said = done ? "done" : "refused";
            for (const std::wstring& failure : reporter.failures)
                said += ": " + platform::format::wideToUtf8(failure);
            for (const unsigned message : reporter.messages)
                said += "; message " + std::to_string(message);
            return said;
        });
    };

    ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
    EXPECT_EQ(repairAsBoris(), "done");
    EXPECT_EQ(dbtest::rowsOf(working, "Samples"), "{A1}");

    ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
    const std::string before = dbtest::contentOf(working);
    const std::wstring refusal =
        commandText(kLockFileRefusedString, shownPath(lockFile),
                    platform::format::utf8ToWide(std::generic_category().message(EACCES)),
                    std::to_wstring(otheruser::kAnna.uid), std::wstring(L"0600"), shownPath(working),
                    programString(kLockFileUnreadableAdvice));
    EXPECT_EQ(repairAsBoris(), "refused: " + platform::format::wideToUtf8(refusal));
    EXPECT_TRUE(dbtest::contentOf(working) == before) << "the working database changed";
    EXPECT_EQ(otheruser::accessOf(working),
              (otheruser::Access{otheruser::kAnna.uid, otheruser::kLabGroup, 0660}));
}

// An archive that found no row up to its cut-off says so rather than that it is done, whether or not
// it was to remove them; the working database keeps every row.
TEST(DatabaseCommandsTest, AnArchiveThatFindsNothingUpToItsCutoffSaysSo) {
    dbtest::ScratchFolder folder;
    const fs::path working = folder / "samples.mdb";
    const fs::path archive = folder / "old.mdb";
    db::createDatabase(working);
    dbtest::addSample(working, "{A2}", "2026-03-01 08:00:00");
    dbtest::addError(working, "e-new", "2026-03-02 00:00:00");
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removing" : "keeping");
        dbtest::RecordingReporter reporter;
        EXPECT_TRUE(archiveOldData(working, {archive, kHeldCutoff, remove}, reporter));
        EXPECT_TRUE(reporter.failures.empty());
        EXPECT_EQ(reporter.informations,
                  std::vector<std::wstring>{commandText(
                      kNothingArchivedString, std::wstring(L"2026-02-01 00:00:00"), shownPath(archive))});
        EXPECT_EQ(dbtest::rowsOf(working, "Samples"), "{A2}");
        EXPECT_EQ(dbtest::rowsOf(working, "Errors"), "e-new");
        EXPECT_EQ(dbtest::rowsOf(archive, "Samples"), "");
    }
}

// What the user is told follows from the failure, however deep the engine's or the system's own
// failure lies in it.
TEST(DatabaseCommandsTest, AFailureIsToldByWhatItComesTo) {
    const auto nested = [](auto cause) {
        try {
            try {
                throw cause;
            } catch (...) {
                std::throw_with_nested(DatabaseFileError("cannot compact samples.mdb"));
            }
        } catch (const DatabaseFileError& error) {
            return failureKindOf(error);
        }
        return FailureKind::Other;
    };
    const auto engine = [&](int code) { return nested(db::DatabaseError(code, "engine text", "VACUUM")); };
    const auto system = [&](int code) {
        return nested(fs::filesystem_error("rename", std::error_code(code, std::generic_category())));
    };
    struct Case {
        const char* what;
        FailureKind kind;
        FailureKind expected;
    };
    const Case cases[] = {
        {"the engine's full disk", engine(SQLITE_FULL), FailureKind::DiskFull},
        {"the system's full disk", system(ENOSPC), FailureKind::DiskFull},
        {"a quota reached", system(EDQUOT), FailureKind::DiskFull},
        {"a busy file", engine(SQLITE_BUSY | (2 << 8)), FailureKind::InUse},
        {"no database", engine(SQLITE_NOTADB), FailureKind::Damaged},
        {"a damaged file", engine(SQLITE_CORRUPT), FailureKind::Damaged},
        {"a read-only file", engine(SQLITE_READONLY), FailureKind::CannotWrite},
        {"no permission", system(EACCES), FailureKind::CannotWrite},
        {"a trigger's refusal", engine(SQLITE_CONSTRAINT), FailureKind::Other},
        {"its own kind first", failureKindOf(DatabaseFileError("busy log", FailureKind::InUse)),
         FailureKind::InUse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, c.expected) << c.what;
}

TEST(DatabaseCommandsTest, ACommandThatFailsSaysSoInTheProgramsOwnWords) {
    dbtest::ScratchFolder folder;
    const fs::path damaged = folder / "samples.mdb";
    std::ofstream(damaged) << std::string(4096, 'x');
    const fs::path missing = folder / "gone" / "samples.mdb";
    struct Case {
        const char* what;
        fs::path working;
        unsigned told;
    };
    const Case cases[] = {
        {"a damaged file", damaged, kDamagedString},
        {"a missing file", missing, kCannotWriteString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbtest::RecordingReporter reporter;
        EXPECT_FALSE(repairAndCompact(c.working, reporter));
        EXPECT_EQ(reporter.failures, std::vector<std::wstring>{programString(c.told)});
        EXPECT_TRUE(reporter.informations.empty());
    }
}

// A disk that fills up for real: the commands stop, say that the disk is full, and leave the working
// database as it was; with room again they run. The disk is a small file system of this test's own
// (SmallDisk.h).
TEST(DatabaseCommandsTest, OnAFullDiskEachCommandSaysSoAndLosesNothing) {
    if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
        GTEST_SKIP() << "no small file system can be mounted here (" << why
                     << "); CI runs this as the superuser";
    dbtest::ScratchFolder folder;
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    ASSERT_EQ(platform::test::SmallDisk::mount(disk, 4 << 20), "");
    const fs::path working = disk / "samples.mdb";
    db::createDatabase(working);
    dbtest::execute(working,
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                    " INSERT INTO Samples (s_GUID, Description, Timestamp)"
                    " SELECT printf('{%08d}', i), hex(randomblob(300)), '2026-01-01 00:00:00' FROM n;"
                    " DELETE FROM Samples WHERE s_GUID > '{00000500}'");
    dbtest::addSample(working, "{NEW}", "2026-03-01 00:00:00");
    const std::string rows = dbtest::rowsOf(working, "Samples");
    platform::test::SmallDisk::fill(disk);

    struct Command {
        const char* name;
        std::function<bool(dbtest::RecordingReporter&)> run;
    };
    const Command commands[] = {
        {"archive and remove",
         [&](dbtest::RecordingReporter& r) {
             return archiveOldData(working, {disk / "old.mdb", kHeldCutoff, true}, r);
         }},
        {"repair and compact", [&](dbtest::RecordingReporter& r) { return repairAndCompact(working, r); }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        dbtest::RecordingReporter reporter;
        EXPECT_FALSE(command.run(reporter));
        EXPECT_EQ(reporter.failures, std::vector<std::wstring>{programString(kDiskFullString)});
        EXPECT_TRUE(reporter.informations.empty());
    }
    // A full disk lets no connection open the file (its shared memory cannot be made): looked at
    // with room again.
    platform::test::SmallDisk::giveBack(disk);
    EXPECT_NO_THROW(checkIntegrity(working));
    EXPECT_EQ(dbtest::rowsOf(working, "Samples"), rows);
    EXPECT_FALSE(fs::exists(disk / "old.mdb"));
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        dbtest::RecordingReporter reporter;
        EXPECT_TRUE(command.run(reporter));
        EXPECT_TRUE(reporter.failures.empty());
    }
    EXPECT_EQ(dbtest::rowsOf(working, "Samples"), "{NEW}");
    ::umount2(disk.c_str(), MNT_DETACH);
}
