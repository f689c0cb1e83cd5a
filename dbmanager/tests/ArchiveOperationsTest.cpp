// Archive and import round trips on real database files, failures injected midway by triggers.

#include "dbmanager/DatabaseCommands.h"
#include "dbmanager/DbStrings.h"
#include "dbmanager/files/ArchiveOperations.h"
#include "dbmanager/files/DatabaseFiles.h"
#include "dbmanager/tests/DbTestFiles.h"

#include <cwchar>
#include <fstream>
#include <gtest/gtest.h>

using namespace DBMANAGER;
namespace fs = std::filesystem;

namespace {

constexpr char kCutoff[] = "2026-02-01 00:00:00";
constexpr char kAllSamples[] = "{A1} {A2} {A3} {C1} {C2}";
constexpr char kAllErrors[] = "e-new e-old";

using Reporter = dbtest::RecordingReporter;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "companion\n";
}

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
        archiveOldRows(request(remove));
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
    ASSERT_EQ(reporter.failures.size(), 1u);
    EXPECT_NE(reporter.failures[0].find(L"injected failure"), std::wstring::npos) << reporter.failures[0];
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
    EXPECT_FALSE(fs::exists(m_folder / "work" / kBackupFileName));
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
    EXPECT_EQ(reporter.messages, std::vector<unsigned>{kDatabaseInUseString});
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
