// The matcher as the program runs it, with its production services over the core's archives: it
// writes its marks on connections of its own only while the program holds the database, the file
// brought up to this release's schema first; and a stored settings record it could not read as it
// started (another program holding the file past the busy time-out, reads failing with an I/O error
// through a seam under every SQLite file of the process) is never saved over.

#include "appcore/database/ArchiveManager.h"
#include "platform/database/Connection.h"
#include "platform/database/Statement.h"
#include "platform/database/tests/FailingFile.h"
#include "platform/system/Format.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "vicompare/CVIComparer.h"
#include "vicompare/ViStrings.h"
#include "vicompare/tests/ViTestDatabase.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <memory>
#include <vector>

using namespace VICOMPARE;

namespace {

// The core and the modules come from the build's output folder; run by hand, the test sits in
// <build>/tests beside <build>/bin.
std::filesystem::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
}

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file and what its log holds beyond the log's header.
std::string databaseBytes(const std::filesystem::path& file) {
    const std::string log = bytesOf(file.string() + "-wal");
    return bytesOf(file) + log.substr(std::min<std::size_t>(log.size(), 32));
}

std::int64_t count(const std::filesystem::path& file, const std::string& sql) {
    platform::database::Connection connection(file);
    platform::database::Statement query(connection, sql);
    return query.step() ? query.columnInt64(0) : -1;
}

void pointTheCoreAt(const vitest::TestDatabase& db) {
    ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine,
                                              L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Archive Directory",
                                              db.file().parent_path().wstring() + L"/"),
              platform::registry::kSuccess);
}

struct Failure {
    const char* name;
    std::function<std::shared_ptr<void>(const std::filesystem::path&)> begin; // lasts as long as the answer
};

const Failure kFailures[] = {
    {"busy past its time-out", [](const std::filesystem::path& file) { return std::make_shared<dbtest::HeldFile>(file); }},
    {"an I/O error", [](const std::filesystem::path&) { return std::make_shared<dbtest::FailingReads>(); }},
};

// A lab's database whose matcher record pairs L1 and L2 with H1, with a pair to make, and the core's
// database thread on it, holding it, started while the failure lasts: the thread has not opened the
// file before.
class Lab {
public:
    explicit Lab(const Failure& failure) {
        platform::modules::setModuleFolder(outputFolder());
        low = db.addRow("L2", "OIL-7", "2026-03-02 09:00:00");
        high = db.addRow("H1", "OIL-7", "2026-03-02 12:00:00");
        {
            platform::database::Connection connection(db.file());
            platform::database::Statement insert(
                connection, "INSERT INTO State (ID, Type, State) VALUES ('VICOMPARER', 'VI Matcher', ?)");
            insert.bindText(1, std::wstring(kStored));
            insert.step();
        }
        stored = record();
        failing = failure.begin(db.file());
        pointTheCoreAt(db);
        GetArchiveManager()->startDatabaseThread();
        held = GetArchiveManager()->holdDatabase() == ArchiveManager::Hold::Held;
        services = ViComparerServices::production();
        services.report = [this](CViscoException& error) { reasons.push_back(error.getInfo().reason); };
    }
    ~Lab() {
        failing.reset();
        GetArchiveManager()->stopDatabaseThread();
        platform::modules::setModuleFolder({});
    }
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    // The record's row as the file holds it.
    std::string record() const {
        platform::database::Connection connection(db.file());
        platform::database::Statement read(connection, "SELECT ID, Type, State FROM State WHERE ID = 'VICOMPARER'");
        return read.step() ? read.columnText(0) + "|" + read.columnText(1) + "|" + read.columnText(2) : std::string();
    }

    static constexpr wchar_t kStored[] = L"L1, L2\nH1\n\t0";
    vitest::TestDatabase db;
    std::string low;
    std::string high;
    std::string stored;
    std::shared_ptr<void> failing;
    bool held = false;
    ViComparerServices services;
    std::vector<std::wstring> reasons; // what the error monitor was told (reports come on the caller's thread)
};

std::wstring unreadLead() {
    const std::wstring format = moduleString(kSettingsUnreadString);
    return format.substr(0, format.find(L"%s"));
}

} // namespace

// A file made before the log of the VI links and the freed rowids, in the rollback journal mode, with
// a pair to make, and a folder where the lock's file belongs: no pass changes the file, its journal
// mode included. Once the lock is taken the pass pairs the
// rows, and the link is in the log that the upgrade added before.
TEST(ViHoldTest, MarksAreWrittenOnlyWhileTheProgramHoldsTheDatabase) {
    platform::modules::setModuleFolder(outputFolder());
    vitest::TestDatabase db;
    const std::string low = db.addRow("LOW40", "OIL-7", "2026-03-02 09:00:00");
    const std::string high = db.addRow("HIGH100", "OIL-7", "2026-03-02 12:00:00");
    {
        platform::database::Connection connection(db.file());
        connection.execute("DROP TRIGGER \"VI Link Stored\"; DROP TRIGGER \"VI Link Made\"; DROP TRIGGER \"VI Link Gone\";"
                           "DROP TABLE \"VI Links\"; DROP TRIGGER \"Sample Rowid Freed\";"
                           "DROP TRIGGER \"Sample Rowid Kept New\"; DROP TRIGGER \"Error Rowid Freed\";"
                           "DROP TRIGGER \"Error Rowid Kept New\"; DROP TABLE \"Freed Rowids\";"
                           "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;");
    }
    const std::filesystem::path lock = db.file().string() + ".lock";
    std::filesystem::create_directory(lock);
    ASSERT_NO_FATAL_FAILURE(pointTheCoreAt(db));
    ArchiveManager* archives = GetArchiveManager();
    archives->startDatabaseThread();
    ASSERT_EQ(archives->holdDatabase(), ArchiveManager::Hold::Unavailable);
    const std::string before = databaseBytes(db.file());
    {
        CVIComparer matcher(ViComparerServices::production(), false);
        matcher.loadTray(0, L"LOW40\nHIGH100\n\t1");
        EXPECT_EQ(matcher.runMatching(), 0);
        EXPECT_TRUE(databaseBytes(db.file()) == before) << "the file changed without the lock";
        EXPECT_FALSE(std::filesystem::exists(db.file().string() + "-wal")) << "its journal mode was switched";
        EXPECT_FALSE(db.paired(low));

        std::filesystem::remove(lock);
        ASSERT_EQ(archives->holdDatabase(), ArchiveManager::Hold::Held);
        EXPECT_EQ(matcher.runMatching(), 1);
    }
    EXPECT_TRUE(db.paired(low));
    EXPECT_EQ(db.column(high, "VI Low GUID"), low);
    EXPECT_EQ(count(db.file(), "SELECT COUNT(*) FROM \"VI Links\" WHERE s_GUID = '" + high + "'"), 1);
    EXPECT_EQ(count(db.file(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Freed Rowids'"), 1);
    archives->stopDatabaseThread();
    platform::modules::setModuleFolder({});
}

namespace {

// For each way in: the lab, the matcher started while its record cannot be read, which it says once,
// the test's steps with it, and the lab's file looked at after the matcher's end.
void startUnread(const std::function<void(Lab&, CVIComparer&)>& steps, const std::function<void(Lab&)>& afterEnd) {
    ASSERT_NO_FATAL_FAILURE(dbtest::InstallReadSeam());
    for (const Failure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        Lab lab(failure);
        ASSERT_TRUE(lab.held);
        {
            CVIComparer matcher(lab.services, false);
            ASSERT_TRUE(matcher.settingsUnread());
            ASSERT_EQ(lab.reasons.size(), 1u);
            EXPECT_TRUE(lab.reasons[0].starts_with(unreadLead())) << lab.reasons[0];
            steps(lab, matcher);
        }
        afterEnd(lab);
    }
}

} // namespace

// Started while its record cannot be read, the matcher pairs nothing by its defaults, and neither OK
// nor its end changes the record, though the file answers again by then.
TEST(ViHoldTest, ARecordThatCouldNotBeReadAtTheStartIsNotSavedOver) {
    startUnread(
        [](Lab& lab, CVIComparer& matcher) {
            EXPECT_TRUE(matcher.settings().domains.empty());
            lab.failing.reset();
            try {
                matcher.applySettings({{{L"L9", L"H9"}}, true});
                ADD_FAILURE() << "edits of the defaults were applied";
            } catch (const ArchiveException& refusal) {
                EXPECT_EQ(refusal.getInfo().reason,
                          platform::format::formatW(std::locale::classic(), moduleString(kSettingsNotSavedString),
                                                    moduleString(kStoredSettingsUnreadString)));
            }
        },
        [](Lab& lab) {
            EXPECT_EQ(lab.record(), lab.stored);
            EXPECT_FALSE(lab.db.paired(lab.low));
        });
}

// Once the file answers, the next run reads the record, says so and pairs by it; the record is as
// it was after the matcher's end.
TEST(ViHoldTest, ARecordThatCouldNotBeReadIsReadOnceTheFileAnswersAndPairedBy) {
    startUnread(
        [](Lab& lab, CVIComparer& matcher) {
            EXPECT_EQ(matcher.runMatching(), 0);
            EXPECT_EQ(lab.reasons.size(), 1u) << "said once";
            lab.failing.reset();
            EXPECT_EQ(matcher.runMatching(), 1);
            EXPECT_FALSE(matcher.settingsUnread());
            EXPECT_EQ(matcher.settings().domains, (std::vector<ViDomain>{{L"L1, L2", L"H1"}}));
            ASSERT_EQ(lab.reasons.size(), 2u);
            EXPECT_EQ(lab.reasons[1], moduleString(kSettingsReadString));
        },
        [](Lab& lab) {
            EXPECT_TRUE(lab.db.paired(lab.low));
            EXPECT_EQ(lab.record(), lab.stored);
        });
}
