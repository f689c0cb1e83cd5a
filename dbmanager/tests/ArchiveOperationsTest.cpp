// Archive and import round trips on real database files, failures injected midway by triggers.

#include "dbmanager/DatabaseCommands.h"
#include "dbmanager/DbStrings.h"
#include "dbmanager/files/ArchiveOperations.h"
#include "dbmanager/files/DatabaseFiles.h"
#include "dbmanager/tests/DbTestFiles.h"

#include <cwchar>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

using namespace DBMANAGER;
namespace fs = std::filesystem;

namespace {

constexpr char kCutoff[] = "2026-02-01 00:00:00";
constexpr char kAllSamples[] = "{A1} {A2} {A3} {C1} {C2}";
constexpr char kAllErrors[] = "e-new e-old";

using Reporter = dbtest::RecordingReporter;

void touch(const fs::path& file, const std::string& text = "companion\n") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

using dbtest::contentOf;

class ArchiveOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_folder / "work");
        fs::create_directories(m_folder / "arch/deep");
        fs::create_directories(m_folder / "arch/loot");
        platform::database::createDatabase(m_working);
        dbtest::addSample(m_working, "{A1}", "1999-12-31 23:00:00");
        dbtest::addSample(m_working, "{A2}", "2026-01-10 08:00:00");
        dbtest::addSample(m_working, "{A3}", "2026-03-01 08:00:00");
        dbtest::addSample(m_working, "{C1}", "2026-01-05 10:00:00", -3, "c1.dat");
        dbtest::addSample(m_working, "{C2}", "2026-01-05 11:00:00", -3, "../loot/x.dat");
        dbtest::addError(m_working, "e-old", "2025-12-01 00:00:00");
        dbtest::addError(m_working, "e-new", "2026-03-02 00:00:00");
        touch(m_folder / "work/c1.dat");
        touch(m_folder / "loot/x.dat");
    }

    ArchiveRequest request(bool remove) const { return {m_working, m_archive, kCutoff, remove}; }

    dbtest::ScratchFolder m_folder;
    fs::path m_working = m_folder / "work/samples.mdb";
    fs::path m_archive = m_folder / "arch/deep/old.mdb";
};

} // namespace

TEST_F(ArchiveOperationsTest, TheArchiveHoldsExactlyTheRowsUpToTheCutoff) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removing" : "keeping");
        // Four samples and one error.
        EXPECT_EQ(archiveOldRows(request(remove)), 5);
        // 1999 sorts before the cut-off: the year is written with four digits.
        EXPECT_EQ(dbtest::rowsOf(m_archive, "Samples"), "{A1} {A2} {C1} {C2}");
        EXPECT_EQ(dbtest::rowsOf(m_archive, "Errors"), "e-old");
        EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), remove ? "{A3}" : kAllSamples);
        EXPECT_EQ(dbtest::rowsOf(m_working, "Errors"), remove ? "e-new" : kAllErrors);
        EXPECT_TRUE(fs::exists(m_folder / "arch/deep/c1.dat"));
        EXPECT_EQ(fs::exists(m_folder / "work/c1.dat"), !remove);
        // A name that leads out of its folder is neither copied nor removed.
        EXPECT_FALSE(fs::exists(m_folder / "arch/loot/x.dat"));
        EXPECT_TRUE(fs::exists(m_folder / "loot/x.dat"));
        fs::remove(m_working);
        fs::remove(m_archive);
        SetUp();
    }
}

TEST_F(ArchiveOperationsTest, ARemovalThatFailsMidwayLosesNothingAndIsReported) {
    dbtest::execute(m_working, "CREATE TRIGGER injected BEFORE DELETE ON Errors WHEN old.Reason = 'e-old'"
                               " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    Reporter reporter;
    EXPECT_FALSE(archiveOldData(m_working, {m_archive, kCutoff, true}, reporter));
    // In the program's words, not the engine's.
    EXPECT_EQ(reporter.failures, std::vector<std::wstring>{programString(kDatabaseInUseString)});
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), kAllSamples);
    EXPECT_EQ(dbtest::rowsOf(m_working, "Errors"), kAllErrors);
    EXPECT_TRUE(fs::exists(m_folder / "work/c1.dat"));
}

TEST_F(ArchiveOperationsTest, NoRowLeavesBeforeTheArchiveIsSeenToHoldIt) {
    // The trigger goes into the archive with the copy: pruning {A3} there takes {A2} with it, so the
    // archive lacks a row that the removal would take from the working database.
    dbtest::execute(m_working, "CREATE TRIGGER lose AFTER DELETE ON Samples WHEN old.s_GUID = '{A3}'"
                               " BEGIN DELETE FROM Samples WHERE s_GUID = '{A2}'; END");
    EXPECT_ANY_THROW(archiveOldRows(request(true)));
    EXPECT_EQ(dbtest::rowsOf(m_archive, "Samples"), "{A1} {C1} {C2}");
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), kAllSamples);
    EXPECT_EQ(dbtest::rowsOf(m_working, "Errors"), kAllErrors);
}

TEST_F(ArchiveOperationsTest, ImportRestoresTheRowsOnceHoweverOftenItRuns) {
    archiveOldRows(request(true));
    Reporter reporter;
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(importArchive(m_working, m_archive, reporter)) << run;
        EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), kAllSamples) << run;
        EXPECT_EQ(dbtest::rowsOf(m_working, "Errors"), kAllErrors) << run;
    }
    EXPECT_EQ(reporter.informations.size(), 2u);
    EXPECT_FALSE(fs::exists(m_folder / "work" / kBackupFileName));
    EXPECT_TRUE(reporter.failures.empty());
}

// The rows a moving VI window follows by the log of the links: rows archived away leave the log,
// and rows restored are no links made now, so the window does not send their pairs again.
TEST_F(ArchiveOperationsTest, TheLogOfTheVILinksFollowsTheRowsOutAndNotBackIn) {
    dbtest::execute(m_working, "UPDATE Samples SET \"VI Low GUID\" = '{A1}' WHERE s_GUID = '{A2}';"
                               "UPDATE Samples SET \"VI Low GUID\" = '{C1}' WHERE s_GUID = '{A3}'");
    const auto log = [](const fs::path& file) {
        platform::database::Connection connection(file);
        platform::database::Statement query(
            connection, "SELECT group_concat(s_GUID || '@' || Seq, ' ') || ' / ' || "
                        "(SELECT seq FROM sqlite_sequence WHERE name = 'VI Links') FROM "
                        "(SELECT * FROM \"VI Links\" ORDER BY Seq)");
        query.step();
        return query.isNull(0) ? std::string("(none)") : query.columnText(0);
    };
    ASSERT_EQ(log(m_working), "{A2}@1 {A3}@2 / 2");

    archiveOldRows(request(true));
    EXPECT_EQ(log(m_working), "{A3}@2 / 2");
    EXPECT_EQ(log(m_archive), "{A2}@1 / 2");
    Reporter reporter;
    ASSERT_TRUE(importArchive(m_working, m_archive, reporter));
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), kAllSamples);
    EXPECT_EQ(log(m_working), "{A3}@2 / 3"); // the restored link took a number, which no window reads

    // A link made afterwards is logged after them.
    dbtest::execute(m_working, "UPDATE Samples SET \"VI Low GUID\" = '{A1}' WHERE s_GUID = '{C2}'");
    EXPECT_EQ(log(m_working), "{A3}@2 {C2}@4 / 4");
}

// Work done after the archive was made (an edited description, a stored VI match) survives an
// import of that archive; only the rows the working database lacks come back, and the end message
// says how many came back and how many were kept.
TEST_F(ArchiveOperationsTest, AnImportRestoresMissingRowsAndNeverRevertsLaterWork) {
    archiveOldRows(request(false));
    dbtest::execute(m_working, "UPDATE Samples SET Description = 'OIL edited' WHERE s_GUID = '{A2}'");
    dbtest::execute(m_working, "UPDATE Samples SET \"VI Match Time\" = '2026-03-05 09:00:00',"
                               " \"VI Low GUID\" = '{A1}' WHERE s_GUID = '{C1}'");
    dbtest::execute(m_working, "DELETE FROM Samples WHERE s_GUID = '{A1}'");
    dbtest::execute(m_working, "DELETE FROM Errors WHERE Reason = 'e-old'");
    Reporter reporter;
    ASSERT_TRUE(importArchive(m_working, m_archive, reporter));
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), kAllSamples);
    EXPECT_EQ(dbtest::rowsOf(m_working, "Errors"), kAllErrors);
    {
        platform::database::Connection connection(m_working);
        platform::database::Statement query(connection, "SELECT s_GUID, Description, \"VI Match Time\", \"VI Low GUID\""
                                                        " FROM Samples WHERE s_GUID IN ('{A2}', '{C1}') ORDER BY s_GUID");
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.columnText(1), "OIL edited");
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.columnText(2), "2026-03-05 09:00:00");
        EXPECT_EQ(query.columnText(3), "{A1}");
    }
    // The archive holds {A1} {A2} {C1} {C2} and e-old: {A1} and e-old came back, three were kept.
    ASSERT_EQ(reporter.informations.size(), 1u);
    const std::wstring& told = reporter.informations[0];
    EXPECT_NE(told.find(L": 2."), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_NE(told.find(L": 3."), std::wstring::npos);
    EXPECT_TRUE(reporter.failures.empty());
}

TEST_F(ArchiveOperationsTest, AnImportThatFailsMidwayLosesNothingAndKeepsTheBackup) {
    archiveOldRows(request(false));
    dbtest::execute(m_working, "CREATE TRIGGER injected BEFORE INSERT ON Errors"
                               " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    dbtest::execute(m_working, "DELETE FROM Errors WHERE Reason = 'e-old'");
    dbtest::execute(m_working, "DELETE FROM Samples WHERE s_GUID = '{A2}'");
    Reporter reporter;
    EXPECT_FALSE(importArchive(m_working, m_archive, reporter));
    // The rows the import had put back before the failure are gone with it.
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), "{A1} {A3} {C1} {C2}");
    EXPECT_EQ(dbtest::rowsOf(m_working, "Errors"), "e-new");
    EXPECT_TRUE(fs::exists(m_folder / "work" / kBackupFileName));
    EXPECT_EQ(reporter.failures, std::vector<std::wstring>{programString(kDatabaseInUseString)});
}

TEST_F(ArchiveOperationsTest, TheWorkingDatabaseUnderAnotherSpellingIsRefused) {
    fs::create_symlink(m_working, m_folder / "arch/link.mdb");
    const fs::path spellings[] = {m_folder / "work/./samples.mdb", m_folder / "arch/../work/samples.mdb",
                                  m_folder / "arch/link.mdb"};
    for (const fs::path& spelling : spellings) {
        Reporter reporter;
        EXPECT_FALSE(archiveOldData(m_working, {spelling, kCutoff, true}, reporter)) << spelling;
        EXPECT_FALSE(importArchive(m_working, spelling, reporter)) << spelling;
        EXPECT_EQ(reporter.messages, (std::vector<unsigned>{kSameFileString, kSameFileString})) << spelling;
    }
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), kAllSamples);
}

TEST_F(ArchiveOperationsTest, CompanionNamesStayInsideTheirFolder) {
    struct Case {
        const wchar_t* name;
        bool plain;
    };
    const Case cases[] = {{L"c1.dat", true}, {L"run 7.csv", true}, {L"", false},         {L".", false},
                          {L"..", false},    {L"../x", false},     {L"a/b", false},      {L"a\\b", false},
                          {L"/etc/passwd", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isPlainFileName(c.name), c.plain) << std::string(c.name, c.name + std::wcslen(c.name));
}

TEST_F(ArchiveOperationsTest, TheBackupFileIsNeverImported) {
    // A backup left by an earlier import, with a row the working database no longer has.
    const fs::path backup = m_folder / "work" / kBackupFileName;
    compactInto(m_working, backup);
    dbtest::addSample(backup, "{B1}", "2026-01-20 00:00:00");
    fs::create_symlink(backup, m_folder / "arch/backup-link.mdb");
    for (const fs::path& chosen : {backup, m_folder / "arch/backup-link.mdb"}) {
        Reporter reporter;
        EXPECT_FALSE(importArchive(m_working, chosen, reporter)) << chosen;
        EXPECT_EQ(reporter.messages, std::vector<unsigned>{kBackupChosenString}) << chosen;
        EXPECT_EQ(dbtest::rowsOf(backup, "Samples"), "{A1} {A2} {A3} {B1} {C1} {C2}") << chosen;
        EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), kAllSamples) << chosen;
    }
}

// Rows name companion files freely: the working database, its logs, the backup and the archive
// being written are never copied over, moved or deleted as one, whatever names lead to them.
TEST_F(ArchiveOperationsTest, ArchivingNeverTakesADatabaseFileForACompanion) {
    const fs::path backup = m_folder / "work" / kBackupFileName;
    touch(backup, "backup");
    touch(m_folder / "work/old.mdb", "another file of the archive's name");
    touch(m_folder / "work/old.mdb-journal", "a journal");
    fs::create_hard_link(m_working, m_folder / "work/linked.dat");
    const char* names[] = {"samples.mdb", "samples.mdb-wal", "samples.mdb-shm", "samples.mdb-journal",
                           kBackupFileName, "old.mdb", "old.mdb-journal", "linked.dat"};
    int n = 0;
    for (const char* name : names)
        dbtest::addSample(m_working, "{N" + std::to_string(n++) + "}", "2026-01-06 00:00:00", -3, name);

    archiveOldRows(request(true));
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), "{A3}");
    EXPECT_EQ(dbtest::rowsOf(m_archive, "Samples"), "{A1} {A2} {C1} {C2} {N0} {N1} {N2} {N3} {N4} {N5} {N6} {N7}");
    EXPECT_EQ(contentOf(backup), "backup");
    EXPECT_TRUE(fs::exists(m_folder / "work/old.mdb"));
    EXPECT_TRUE(fs::exists(m_folder / "work/linked.dat"));
    EXPECT_FALSE(fs::exists(m_folder / "arch/deep/old.mdb-journal"));
    EXPECT_TRUE(fs::exists(m_folder / "arch/deep/c1.dat"));
}

TEST_F(ArchiveOperationsTest, ImportingNeverTakesADatabaseFileForACompanion) {
    archiveOldRows(request(false));
    const fs::path backup = m_folder / "work" / kBackupFileName;
    touch(backup, "backup");
    fs::create_symlink(m_working, m_folder / "work/linked.dat");
    const char* names[] = {"samples.mdb", "samples.mdb-wal", "samples.mdb-journal", kBackupFileName, "linked.dat"};
    int n = 0;
    for (const char* name : names) {
        touch(m_folder / "arch/deep" / name, "foreign");
        dbtest::addSample(m_archive, "{N" + std::to_string(n++) + "}", "2026-01-06 00:00:00", -3, name);
    }

    importArchiveRows(m_working, m_archive);
    EXPECT_NO_THROW(checkIntegrity(m_working));
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), "{A1} {A2} {A3} {C1} {C2} {N0} {N1} {N2} {N3} {N4}");
    EXPECT_EQ(contentOf(backup), "backup");
    EXPECT_FALSE(fs::exists(m_folder / "work/samples.mdb-journal"));
    EXPECT_TRUE(fs::is_symlink(m_folder / "work/linked.dat"));
}

// An archive from elsewhere may lack columns: the import fails and writes nothing, instead of
// storing each missing column's name as its value.
TEST_F(ArchiveOperationsTest, AnArchiveLackingColumnsIsNotImported) {
    archiveOldRows(request(true));
    dbtest::execute(m_archive, "ALTER TABLE Samples DROP COLUMN \"Spare String 1\"");
    Reporter reporter;
    EXPECT_FALSE(importArchive(m_working, m_archive, reporter));
    EXPECT_EQ(reporter.failures, std::vector<std::wstring>{programString(kDatabaseInUseString)});
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), "{A3}");
    EXPECT_TRUE(fs::exists(m_folder / "work" / kBackupFileName));
}

TEST_F(ArchiveOperationsTest, ErrorRowsEqualInEveryColumnAllComeBack) {
    for (int i = 0; i < 3; ++i)
        dbtest::addError(m_working, "e-same", "2025-12-02 00:00:00");
    const std::string all = "e-new e-old e-same e-same e-same";
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removing" : "keeping");
        archiveOldRows(request(remove));
        EXPECT_EQ(dbtest::rowsOf(m_archive, "Errors"), "e-old e-same e-same e-same");
        for (int run = 0; run < 2; ++run) {
            importArchiveRows(m_working, m_archive);
            EXPECT_EQ(dbtest::rowsOf(m_working, "Errors"), all) << run;
        }
        fs::remove(m_archive);
    }
}

// The archive and the backup hold results: they get the working file's mode, not the process's
// default. The archive holds no users: their password hashes stay in the working database only.
TEST_F(ArchiveOperationsTest, ArchiveAndBackupKeepTheWorkingModeAndTheArchiveHoldsNoUsers) {
    constexpr char kHash[] = "hash-7f3e9a1c5b2d4e6f";
    dbtest::execute(m_working, std::string("INSERT INTO Users (Name, Password, Level) VALUES ('ANNA', '") + kHash +
                                   "', 100)");
    ::chmod(m_working.c_str(), 0640);
    archiveOldRows(request(false));
    EXPECT_EQ(dbtest::modeOf(m_archive), 0640u);
    {
        platform::database::Connection archive(m_archive);
        platform::database::Statement users(archive, "SELECT count(*) FROM Users");
        ASSERT_TRUE(users.step());
        EXPECT_EQ(users.columnInt64(0), 0);
    }
    EXPECT_EQ(contentOf(m_archive).find(kHash), std::string::npos);

    // A failed import keeps its backup.
    dbtest::execute(m_working, "CREATE TRIGGER injected BEFORE INSERT ON Errors"
                               " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    dbtest::execute(m_working, "DELETE FROM Errors");
    Reporter reporter;
    EXPECT_FALSE(importArchive(m_working, m_archive, reporter));
    EXPECT_EQ(dbtest::modeOf(m_folder / "work" / kBackupFileName), 0640u);
}
