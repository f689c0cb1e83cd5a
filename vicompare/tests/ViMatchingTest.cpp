// The pairing rules, run by the instrument on a fixture database.

#include "vicompare/CVIComparer.h"
#include "vicompare/ViStrings.h"
#include "vicompare/tests/ViTestDatabase.h"
#include "platform/database/DatabaseError.h"
#include "platform/system/Format.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/CViscoException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <locale>
#include <mutex>

using namespace VICOMPARE;

namespace {

// Serves both as the tube name of the rows and as the whole low list of a domain; kHigh does the
// same for the high side.
constexpr char kLow[] = "LOW40";
constexpr char kHigh[] = "HIGH100";
constexpr wchar_t kCause[] = L"Unable to load VICOMPARER.";

// What the matcher asked of its services. The services hold it by reference, and a matcher may
// save as it ends, so the record must outlive the matcher.
struct Services {
    int saves = 0;
    int reports = 0;
    std::wstring saved;
};

// Each call of the store service opens the file anew by its path. Restoring answers false, nothing
// stored, so the matcher starts with its defaults and counts as having read its settings; the text
// it would archive is caught in saved.
ViComparerServices servicesFor(const std::filesystem::path& file, Services& record) {
    ViComparerServices services;
    services.store = [file] { return std::make_unique<ViSampleStore>(file); };
    services.mayWrite = [] { return true; };
    services.restore = [](ViscometerInstrument&) { return false; }; // a new matcher
    services.save = [&record](ViscometerInstrument& instrument) {
        ++record.saves;
        record.saved = instrument.saveTray();
    };
    services.userLevel = [] { return 50; };
    services.report = [&record](CViscoException&) { ++record.reports; };
    return services;
}

// Tests add rows, build a matcher for one domain and run a pass in their own thread; the result is
// read back from the database, not from the matcher.
class ViMatchingTest : public ::testing::Test {
protected:
    // Each call builds a new matcher and ends the one before, so a reference from an earlier call
    // no longer holds. Applying the settings saves them once.
    CVIComparer& comparer(bool allowInvalid = true, std::wstring low = L"LOW40", std::wstring high = L"HIGH100") {
        m_comparer = std::make_unique<CVIComparer>(servicesFor(m_db.file(), m_record), false);
        m_comparer->applySettings({{{std::move(low), std::move(high)}}, allowInvalid});
        return *m_comparer;
    }

    vitest::TestDatabase m_db;
    Services m_record;
    // Declared last and so destroyed first: the matcher's save at its end still finds the record.
    std::unique_ptr<CVIComparer> m_comparer;
};

} // namespace

TEST_F(ViMatchingTest, PairsEachRowWithItsNearestPartnerWithinEightHours) {
    struct Row {
        const char* tray;
        const char* description;
        const char* time;
        bool paired;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
    };
    // The limit is 28,800 seconds either way. In the second case 08:00 is nine hours from 17:00
    // and stays alone, while 20:00 is three hours away and pairs, though it lies after the high
    // row. The fractions sit around the rounding to whole seconds: 28,800.4 counts as 28,800 and
    // pairs, 28,800.6 as 28,801 and does not. Descriptions must agree in letter case too, and a
    // row whose time cannot be read pairs with nothing.
    const Case cases[] = {
        {"second high row left over",
         {{kLow, "OIL-7", "2026-03-02 09:00:00", true},
          {kHigh, "OIL-7", "2026-03-02 12:00:00", true},
          {kHigh, "OIL-7", "2026-03-02 18:30:00", false}}},
        {"low cursor passes the row too early",
         {{kLow, "OIL-7", "2026-03-02 08:00:00", false},
          {kLow, "OIL-7", "2026-03-02 20:00:00", true},
          {kHigh, "OIL-7", "2026-03-02 17:00:00", true}}},
        {"exactly eight hours", {{kLow, "A", "2026-03-02 08:00:00", true}, {kHigh, "A", "2026-03-02 16:00:00", true}}},
        {"eight hours and 0.4 s", {{kLow, "A", "2026-03-02 08:00:00", true}, {kHigh, "A", "2026-03-02 16:00:00.400", true}}},
        {"eight hours and 0.6 s", {{kLow, "A", "2026-03-02 08:00:00", false}, {kHigh, "A", "2026-03-02 16:00:00.600", false}}},
        {"high measured first", {{kHigh, "A", "2026-03-02 08:00:00", true}, {kLow, "A", "2026-03-02 11:00:00", true}}},
        {"letter case differs", {{kLow, "oil-7", "2026-03-02 08:00:00", false}, {kHigh, "OIL-7", "2026-03-02 09:00:00", false}}},
        {"unreadable time stamp", {{kLow, "A", "yesterday", false}, {kHigh, "A", "2026-03-02 09:00:00", false}}},
    };
    for (const Case& c : cases) {
        // A database for each case, so that rows left unpaired by one cannot find partners in the
        // next.
        vitest::TestDatabase db;
        Services record;
        CVIComparer instrument(servicesFor(db.file(), record), false);
        // Loads the domain as the archive would, without applying settings and so without a save.
        instrument.loadTray(0, L"LOW40\nHIGH100\n\t1");
        std::vector<std::string> guids;
        for (const Row& row : c.rows)
            guids.push_back(db.addRow(row.tray, row.description, row.time));
        instrument.runMatching();
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(db.paired(guids[i]), c.rows[i].paired) << c.name << ", row " << i;
    }
}

// The high row gets the low row's GUID, and the low row's column holds that row's own GUID, so
// both rows of a pair carry the same value. They also share one match time, and a column that has
// no part in pairing keeps its value.
TEST_F(ViMatchingTest, WritesTheLinkIntoTheHighRowOnly) {
    const std::string low = m_db.addRow(kLow, "OIL-7", "2026-03-02 09:00:00");
    const std::string high = m_db.addRow(kHigh, "OIL-7", "2026-03-02 12:00:00");
    EXPECT_EQ(comparer().runMatching(), 1);
    EXPECT_EQ(m_db.column(high, "VI Low GUID"), low);
    EXPECT_EQ(m_db.column(low, "VI Low GUID"), low);
    EXPECT_EQ(m_db.column(low, "VI Match Time"), m_db.column(high, "VI Match Time"));
    EXPECT_EQ(m_db.column(high, "Technician"), "anna");
    // Paired rows drop out of every later run.
    EXPECT_EQ(comparer().runMatching(), 0);
}

// T1 is in both lists, so the row is a candidate on each side, with equal description and no time
// between: by the rules of distance its own best partner. It must still stay unpaired.
TEST_F(ViMatchingTest, ARowOnBothSidesIsNotPairedWithItself) {
    const std::string only = m_db.addRow("T1", "A", "2026-03-02 09:00:00");
    EXPECT_EQ(comparer(true, L"T1", L"T1, T2").runMatching(), 0);
    EXPECT_FALSE(m_db.paired(only));
}

// With invalid results switched off, the invalid high row at 09:30 is nearer to the low row at
// 09:00 than the valid one at 10:00, yet it must not take the place. The valid rows pair as if the
// invalid ones were absent.
TEST_F(ViMatchingTest, AnInvalidRowIsPassedOverOnItsOwnSide) {
    const std::string invalidLow = m_db.addRow(kLow, "OIL-7", "2026-03-02 08:00:00", 0);
    const std::string validLow = m_db.addRow(kLow, "OIL-7", "2026-03-02 09:00:00");
    const std::string invalidHigh = m_db.addRow(kHigh, "OIL-7", "2026-03-02 09:30:00", 0);
    const std::string validHigh = m_db.addRow(kHigh, "OIL-7", "2026-03-02 10:00:00");
    EXPECT_EQ(comparer(false).runMatching(), 1);
    EXPECT_FALSE(m_db.paired(invalidLow));
    EXPECT_FALSE(m_db.paired(invalidHigh));
    EXPECT_TRUE(m_db.paired(validLow));
    EXPECT_EQ(m_db.column(validHigh, "VI Low GUID"), validLow);
}

// The last argument of 0 makes the low row invalid; with the switch on it pairs like any other
// row.
TEST_F(ViMatchingTest, InvalidRowsPairWhenAllowed) {
    const std::string low = m_db.addRow(kLow, "OIL-7", "2026-03-02 08:00:00", 0);
    const std::string high = m_db.addRow(kHigh, "OIL-7", "2026-03-02 09:00:00");
    EXPECT_EQ(comparer(true).runMatching(), 1);
    EXPECT_EQ(m_db.column(high, "VI Low GUID"), low);
}

TEST_F(ViMatchingTest, TubeNamesAreBoundNotPasted) {
    const std::string low = m_db.addRow(kLow, "A", "2026-03-02 08:00:00");
    const std::string high = m_db.addRow(kHigh, "A", "2026-03-02 09:00:00");
    // Pasted into the query text, this name would close the list and add a condition true for
    // every row. It has no comma or double quote, so it stays one name, which is bound as a value
    // and matches no tube.
    EXPECT_EQ(comparer(true, L"X') OR 1=1 OR Tray IN ('", L"HIGH100").runMatching(), 0);
    EXPECT_FALSE(m_db.paired(low));
    EXPECT_FALSE(m_db.paired(high));
}

// Works on the store directly, because a pass would not offer a row that is gone. Both rows are
// read properly, then the high one's GUID is changed to one that no row has.
TEST_F(ViMatchingTest, APairWhoseRowHasGoneIsNotHalfWritten) {
    const std::string low = m_db.addRow(kLow, "A", "2026-03-02 08:00:00");
    const std::string high = m_db.addRow(kHigh, "A", "2026-03-02 09:00:00");
    ViSampleStore store(m_db.file());
    std::vector<ViRow> lows = store.unpairedRows({L"LOW40"});
    std::vector<ViRow> highs = store.unpairedRows({L"HIGH100"});
    ASSERT_EQ(lows.size(), 1u);
    ASSERT_EQ(highs.size(), 1u);
    highs[0].sampleGuid = L"{00000000-0000-4000-8000-999999999999}"; // a row that is not there
    // A pair is two rows, stored together or not at all: when the high row is not found the call
    // throws, and the low row must not keep a mark, or later runs would leave it out for good.
    EXPECT_THROW(store.storePair(lows[0], highs[0], OleDateTime::now()), platform::database::DatabaseError);
    EXPECT_FALSE(m_db.paired(low));
    EXPECT_FALSE(m_db.paired(high));
}

// The file goes after the matcher was built, so the pass itself meets the failure. It answers 0
// pairs and lets no exception out to the caller.
TEST_F(ViMatchingTest, AMissingDatabasePairsNothing) {
    CVIComparer& instrument = comparer();
    std::filesystem::remove(m_db.file());
    EXPECT_EQ(instrument.runMatching(), 0);
}

// The matcher is still alive here, so the one save comes from applying the settings and not from
// its end. The text has the low list, the high list, then a tab and 0 for the switch.
TEST_F(ViMatchingTest, AppliedSettingsAreSavedAtOnce) {
    comparer(false, L"T1, T2", L"T7");
    EXPECT_EQ(m_record.saves, 1);
    EXPECT_EQ(m_record.saved, L"T1, T2\nT7\n\t0");
}

TEST_F(ViMatchingTest, OnlyManagersGetTheConfigureEntry) {
    // Level 10 is refused, 50 and 100 are let in, so the bound lies above 10 and at 50 or below.
    for (const auto& [userLevel, offered] : {std::pair{10, false}, std::pair{50, true}, std::pair{100, true}}) {
        const int level = userLevel;
        ViComparerServices services = servicesFor(m_db.file(), m_record);
        services.userLevel = [level] { return level; };
        CVIComparer instrument(std::move(services), false);
        if (offered) {
            std::unique_ptr<Action> action(instrument.createConfigAction(0));
            EXPECT_EQ(action->getName(), L"VI Matcher General Configure");
        } else {
            // The delete frees the action should the call return one instead of throwing.
            EXPECT_ANY_THROW(delete instrument.createConfigAction(0));
        }
        // Index 0 is the one configure action, and there is no service action; both calls throw
        // whatever the user's level.
        EXPECT_ANY_THROW(delete instrument.createConfigAction(1));
        EXPECT_ANY_THROW(delete instrument.createServiceAction(0));
    }
}

// A record that could not be read is said once; the defaults kept meanwhile are neither applied over
// nor saved, by OK or at the end. The worker reads it again by itself, says so, and saves the
// settings it read at its end.
TEST_F(ViMatchingTest, ARecordThatCouldNotBeReadIsSaidReadAgainByTheWorkerAndNeverSavedOver) {
    // The worker reports from its own thread while the test waits and reads, so the list is kept
    // under a lock and each report wakes the waiter.
    struct Reports {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::wstring> reasons;
    };
    // Also decides whether the matcher gets a worker. Without one nothing reads the record again
    // after the test's own pass, and the matcher ends unread.
    for (const bool answersLater : {false, true}) {
        SCOPED_TRACE(answersLater ? "read by the worker" : "ended unread");
        // Atomic because the worker reads it in the restore service while the test sets it.
        auto answers = std::make_shared<std::atomic<bool>>(false);
        auto reports = std::make_shared<Reports>();
        ViComparerServices services = servicesFor(m_db.file(), m_record);
        services.restore = [answers](ViscometerInstrument& instrument) {
            if (!*answers) {
                ExceptionInfo info;
                info.reason = kCause;
                throw ArchiveException(info);
            }
            instrument.loadTray(15, L"LOW40\nHIGH100\n\t1");
            return true;
        };
        services.report = [reports](CViscoException& error) {
            std::lock_guard lock(reports->lock);
            reports->reasons.push_back(error.getInfo().reason);
            reports->changed.notify_all();
        };
        m_record.saves = 0;
        {
            CVIComparer matcher(std::move(services), answersLater);
            EXPECT_TRUE(matcher.settingsUnread());
            // A pass with unread settings pairs nothing, and its failure is not reported again.
            EXPECT_EQ(matcher.runMatching(), 0);
            EXPECT_THROW(matcher.applySettings({{{L"A", L"B"}}, true}), ArchiveException);
            EXPECT_TRUE(matcher.settings().domains.empty());
            if (answersLater) {
                *answers = true;
                std::unique_lock lock(reports->lock);
                // Waits for the second report, the first being the failure at the start. The
                // condition is checked before waiting, so a report that came earlier is not
                // missed, and the minute is only a ceiling for a worker that stays silent.
                ASSERT_TRUE(reports->changed.wait_for(lock, std::chrono::seconds(60),
                                                      [&] { return reports->reasons.size() >= 2; }))
                    << "the worker did not read the record again";
                EXPECT_EQ(reports->reasons[1], moduleString(kSettingsReadString));
                // Released before the matcher is asked, so that a report from the worker is not
                // held up by the test meanwhile.
                lock.unlock();
                EXPECT_FALSE(matcher.settingsUnread());
                EXPECT_EQ(matcher.settings().domains, (std::vector<ViDomain>{{L"LOW40", L"HIGH100"}}));
            }
            EXPECT_EQ(m_record.saves, 0);
        }
        // The matcher has ended by here, its worker with it, so the counts are final.
        std::lock_guard lock(reports->lock);
        ASSERT_FALSE(reports->reasons.empty());
        EXPECT_EQ(reports->reasons[0],
                  platform::format::formatW(std::locale::classic(), moduleString(kSettingsUnreadString), kCause))
            << "said once, at the first failure";
        EXPECT_EQ(reports->reasons.size(), answersLater ? 2u : 1u);
        // The end saves only settings that were read: once after the worker read the record, with
        // the text unchanged, and not at all when only the defaults were there to save.
        EXPECT_EQ(m_record.saves, answersLater ? 1 : 0);
        if (answersLater) {
            EXPECT_EQ(m_record.saved, L"LOW40\nHIGH100\n\t1");
        }
    }
}
