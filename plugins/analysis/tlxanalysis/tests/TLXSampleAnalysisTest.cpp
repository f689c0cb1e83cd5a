// The sample-run report against a fixture samples.mdb: its query, its rows and their tolerance
// checks, the moving window's error reports, settings of another language, the view offscreen with
// its screenshot and its printout.

#include "plugins/analysis/tlxanalysis/TLXSampleAnalysis.h"

#include "plugins/export/common/CSampleRecordFields.h"
#include "plugins/analysis/common/ReportConfigSheet.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/frames/CChildFrame.h"
#include "platform/database/Transaction.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/InvalidException.h"
#include "appcore/instruments/Action.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace db = platform::database;
namespace ui = platform::ui;
using archivetest::TestHome;
using frameworktest::runUntil;

namespace {

// Keeps the reasons of the errors reported.
class TestAnalysis : public TLXSampleAnalysis {
public:
    TestAnalysis() : TLXSampleAnalysis(L"TLX Analysis", L"Daily runs") {
        // The sink captures this, so it must not be called once reasons is gone.
        setErrorSink([this](const CViscoException& error) { reasons.push_back(error.getInfo().reason); });
    }
    ~TestAnalysis() override { stopWorker(); } // before the members the sinks use go
    std::vector<std::wstring> reasons;
};

// Keeps each row's cells as the table shows them.
class Rows : public AnalysisClient {
public:
    // Clearing here makes the number of rows count only those added since the last rebuild, so a
    // rebuild without a new pass shows as an empty list.
    void RebuildTable() override { rows.clear(); }
    void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime&, const TimeWindow&) override {
        std::vector<std::wstring> texts;
        // The table's own formatting is used, padding included, which is why the expected texts
        // below have leading blanks.
        for (const auto& cell : cells)
            texts.push_back(CAnalysisTable::FormatValue(*cell));
        rows.push_back(texts);
    }
    std::vector<std::vector<std::wstring>> rows;
};

// One row for the Samples table. The known value decides the kind of run: 0 is an ordinary run,
// above 0 a check run against that viscosity. The defaults let a test name only what matters to
// it.
struct StoredRun {
    std::string id;
    double known;
    double kv;
    double temperature;
    int trayPosition;
    // With {0, 0, 0, 0} only T1 counts as accepted and the cells that need a second time stay
    // blank; {0, 1, 2, 3} also brings in T2 and T3. A shorter list is filled up with zeros.
    std::vector<double> positions; // Constant 4 to 7
    // Inside the January 2026 window of settingsText, so a run without a stamp of its own is shown
    // by a fixed window.
    std::string timestamp = "2026-01-10 09:00:00";
    // Stored as Constant 1 and Constant 2, the C and E of the kinetic-energy correction. At the
    // stored time of 200 s, C x t^3 is 0.01 x 8,000,000 = 80,000, large against E = 30, so the
    // correction is small.
    double c = 0.01;
    double e = 30.0;
};

// Gives a time the form of the Timestamp column: "2026-01-10T09:00:05.123456" becomes "2026-01-10
// 09:00:05". The fraction is cut off, not rounded, so the stamp is never later than the time
// given. The time must be a real one; callers check that first.
std::string textOf(const boost::posix_time::ptime& time) {
    std::string text = boost::posix_time::to_iso_extended_string(time);
    text[10] = ' ';
    return text.substr(0, 19);
}

class TLXSampleAnalysisTest : public testing::Test {
protected:
    // Each test starts from a fresh database, so row counts can be compared exactly.
    void SetUp() override { TestHome::instance().recreateDatabase(); }

    void insert(const std::vector<StoredRun>& runs) { insertRuns(runs); }

    // Applies the settings with view attached and waits for one pass to show count rows.
    static testing::AssertionResult aPassShows(TestAnalysis& analysis, Rows& view, std::size_t count,
                                               std::chrono::milliseconds limit = frameworktest::kDeadline) {
        // Attached before the settings are applied, so that the view also sees the rebuild this
        // causes.
        analysis.attachView(&view);
        if (!analysis.ApplySettings())
            return testing::AssertionFailure() << "the settings were refused";
        analysis.Refresh();
        // Waiting for the worker to end as well shows that no further row can follow. This suits a
        // fixed window only: under dynamic update the worker stays running and the wait would time
        // out, so those tests take the steps themselves.
        if (!runUntil([&] { return view.rows.size() == count && !analysis.workerRunning(); }, limit))
            return testing::AssertionFailure() << view.rows.size() << " rows shown";
        return testing::AssertionSuccess();
    }

public:
    // Public and static, like settingsText, so that the view tests can use it from their own
    // fixture.
    static void insertRuns(const std::vector<StoredRun>& runs) {
        db::Connection connection = TestHome::instance().open();
        // All runs go in as one transaction, so a pass running meanwhile sees either none of them
        // or the whole set.
        db::Transaction transaction(connection);
        db::Statement statement(
            connection,
            "INSERT INTO Samples (s_GUID, \"VI Low GUID\", Timestamp, Description, Technician, \"Instrument Type\", "
            "Instrument, Tray, \"Tray Position\", Cup, Bulb, \"Known Viscosity\", \"Average Viscosity\", "
            "\"Average Temperature\", \"Average Datum\", Valid, \"Constant 1\", \"Constant 2\", \"Constant 4\", "
            "\"Constant 5\", \"Constant 6\", \"Constant 7\", \"Datum 1\", \"Datum 2\", \"Datum 3\", \"Datum 4\") "
            "VALUES (?, ?, ?, ?, 'Jo', 'TLX62', 'TLX62-A', 'T-100', ?, 3, 1, ?, ?, ?, 200.0, 1, ?, ?, ?, ?, ?, ?, "
            "200.0, 200.4, 199.8, 200.2)");
        for (const StoredRun& run : runs) {
            // A new id for each run keeps runs with equal names and stamps apart. The run's own id
            // goes into both GUID columns.
            const std::wstring created = Guid::create().toString();
            const std::string guid(created.begin(), created.end());
            std::vector<double> p = run.positions;
            // The binding below reads p[0] to p[3], so the copy is made exactly four long whatever
            // the test gave.
            p.resize(4, 0.0);
            // One prepared statement serves every run and is reset before the next run's values
            // are bound.
            statement.reset();
            // The order must follow the question marks of the statement, not the order of
            // StoredRun's members; the literals between them, such as the average time of 200.0,
            // take no value here.
            statement.bindAll({guid, guid, run.timestamp, run.id, run.trayPosition, run.known, run.kv,
                               run.temperature, run.c, run.e, p[0], p[1], p[2], p[3]});
            statement.step();
        }
        transaction.commit();
    }

    // Builds the stored form of the settings, whose fields are separated by vertical tabs and are
    // told apart by position alone. The window is January 2026 and the KV tolerance 0.35 %; only
    // the dynamic flag and the report items vary.
    static std::wstring settingsText(bool dynamic, const std::wstring& items) {
        return L"\v\v\v\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0\v1\v1\v0.041666666666667\v0.35\v" +
               std::wstring(dynamic ? L"1" : L"0") + L"\v0\v" + items + L"\v3.00\v";
    }
};

// Each item is name, digits, number style and units. A style of 1 gives significant digits, so KV
// with 4 prints 10.035 as 10.04; a style of 0 gives decimals, so Temp with 1 prints 104.0. The
// tests index cells by this order: 2 is TOL, 5 is % Diff KV, 9 is % Diff.
const std::wstring kItems = L"[Sample ID,,,][Tray,,,][TOL,,,][KV,4,1,(mm2/s)][Known KV,4,1,(mm2/s)]"
                            L"[% Diff KV,2,0,][Temp,1,0,(F)][T1,2,0,(s)][T2,2,0,(s)][% Diff,2,0,][Abs. Diff,2,0,(s)]";

TEST(TLXSampleFilterTest, TheQueryFollowsTheSettingsWithItsValuesBound) {
    CSampleRunConfig settings;
    settings.StartTime = L"01/01/2026 00:00:00";
    settings.EndTime = L"01/31/2026 23:59:59";
    settings.Instruments = L"'A','B'";
    // The two switches and the condition they must lead to. With both off the query asks for
    // -1000, which is neither the 0 of an ordinary run nor the positive value of a check run, so
    // no run of either kind matches.
    const struct {
        bool kinematic, check;
        const char* kinds;
    } cases[] = {{false, false, "\"Known Viscosity\" = -1000"},
                 {false, true, "\"Known Viscosity\" > 0"},
                 {true, false, "\"Known Viscosity\" = 0"},
                 {true, true, "\"Known Viscosity\" >= 0"}};
    for (const auto& c : cases) {
        settings.ShowKinematic = c.kinematic;
        settings.ShowCheck = c.check;
        TLXSampleFilter filter(settings);
        const db::BoundQuery query = filter.GetSql();
        EXPECT_NE(query.sql.find(c.kinds), std::string::npos) << query.sql;
        // Runs whose average viscosity is 0 are left out whichever kinds are asked for.
        EXPECT_NE(query.sql.find("\"Average Viscosity\" <> 0"), std::string::npos);
        EXPECT_EQ(query.sql.find("'A'"), std::string::npos) << "list items are bound, never pasted";
        // Start time, end time and the two instruments.
        EXPECT_EQ(query.values.size(), 4u);
    }
}

TEST_F(TLXSampleAnalysisTest, AFixedWindowShowsItsRunsWithTheirToleranceChecks) {
    // STD-EDGE differs by 0.035 / 10 x 100 = 0.35 %, the tolerance itself, and STD-OUT by 1 %. The
    // difference of 10.035 and 10.0 is not exact in binary, so a comparison that hung on the last
    // bit could mark the first run. The stamps are a second apart because the checks below rely on
    // the order of the rows.
    insert({// A check run exactly at the tolerance: within it.
            {"STD-EDGE", 10.0, 10.035, 40.0, 2, {0, 1, 2, 3}},
            // A check run beyond it.
            {"STD-OUT", 10.0, 10.1, 40.0, 2, {0, 1, 0, 0}, "2026-01-10 09:00:01"},
            // An ordinary run at tray position 0 with only T1 accepted.
            {"OIL-1", 0.0, 45.678, 40.0, 0, {0, 0, 0, 0}, "2026-01-10 09:00:02"},
            // Outside the window.
            {"LATE", 0.0, 1.0, 40.0, 1, {0, 1, 2, 3}, "2026-02-10 09:00:00"}});
    TestAnalysis analysis;
    analysis.SetConfiguration(settingsText(false, kItems));
    Rows view;
    // Three of the four runs: LATE is stamped in February.
    ASSERT_TRUE(aPassShows(analysis, view, 3));
    ASSERT_EQ(view.rows[0].size(), 11u);
    const std::vector<std::wstring> edge = view.rows[0];
    EXPECT_EQ(edge[0], L"STD-EDGE");
    EXPECT_EQ(edge[2], L"");         // TOL: exactly 0.35 % is within tolerance
    EXPECT_EQ(edge[3], L"   10.04"); // KV: "%#8.4g"
    EXPECT_EQ(edge[5], L" +0.35");   // % Diff KV: "%+6.2f"
    EXPECT_EQ(edge[6], L"104.0");    // 40.0 °C shown in °F: "%5.1f"
    EXPECT_EQ(edge[9], L"  0.30");   // (200.4 - 199.8) / 200 x 100
    EXPECT_EQ(view.rows[1][2], L"X");
    const std::vector<std::wstring> oil = view.rows[2];
    // The tray position of 0 makes the cell read Unknown although a tray name is stored.
    EXPECT_EQ(oil[1], L"Unknown");
    // An ordinary run has no known viscosity to show, and the difference from it is therefore left
    // blank rather than printed as a number.
    EXPECT_EQ(oil[4], L"N/A");
    EXPECT_EQ(oil[5], L" ");
    // T1 alone is accepted, so T2 and both differences, which need a second time, are blank.
    EXPECT_EQ(oil[7], L"200.00");
    EXPECT_EQ(oil[8], L" ");
    EXPECT_EQ(oil[9], L" ");
    EXPECT_EQ(oil[10], L" ");
    // Errors are reported only under dynamic update.
    EXPECT_TRUE(analysis.reasons.empty());
    // The view is declared after the analysis and so is destroyed first; detaching it keeps the
    // analysis from holding a pointer to it meanwhile.
    analysis.attachView(nullptr);
}

TEST_F(TLXSampleAnalysisTest, SayboltColumnsAreShownWhereTheyAreDefined) {
    // One run for each case: an ordinary run at 40 °C, where both columns are defined, a check
    // run, where neither is, and an ordinary run at 100 °C, where only SUS is.
    insert({{"OIL-40", 0.0, 45.678, 40.0, 1, {0, 1, 2, 3}},
            {"STD-40", 10.0, 10.02, 40.0, 1, {0, 1, 2, 3}, "2026-01-10 09:00:01"},
            {"OIL-100", 0.0, 8.5, 100.0, 1, {0, 1, 2, 3}, "2026-01-10 09:00:02"}});
    TestAnalysis analysis;
    analysis.SetConfiguration(settingsText(false, L"[Sample ID,,,][SUS,1,0,(s)][SUS (VI=95),1,0,(s)]"));
    Rows view;
    ASSERT_TRUE(aPassShows(analysis, view, 3));
    Sample oil;
    oil.averageViscosity = 45.678;
    oil.averageTemperature = 40.0;
    wchar_t sus[32], sus95[32];
    // The expected texts are worked out with the conversion functions, so the test fixes the
    // temperature, 40 °C as 104 °F, and the format, but not the conversion itself.
    std::swprintf(sus, std::size(sus), L"%5.1f", SayboltUniversalSeconds(45.678, 104.0));
    std::swprintf(sus95, std::size(sus95), L"%5.1f", SusAtViscosityIndex(oil, 95));
    EXPECT_EQ(view.rows[0], (std::vector<std::wstring>{L"OIL-40", sus, sus95}));
    EXPECT_EQ(view.rows[1], (std::vector<std::wstring>{L"STD-40", L"N/A", L"N/A"})); // a check run
    EXPECT_EQ(view.rows[2][2], L"N/A"); // not a 40 °C run
    EXPECT_NE(view.rows[2][1], L"N/A");
    analysis.attachView(nullptr);
}

TEST_F(TLXSampleAnalysisTest, ADynamicWindowReportsRunsOutOfToleranceOnce) {
    // A dynamic window moves with the clock, so the runs are stamped relative to the present
    // instead of on a fixed date.
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::string recent = textOf(*now - boost::posix_time::seconds(5));
    const std::string older = textOf(*now - boost::posix_time::minutes(10));
    // Three runs are shown but only two reported: STD-OLD is as far out of tolerance as STD-OUT,
    // yet its stamp is ten minutes old. For HIGH-KE, C x t^3 is 0.0001 x 200^3 = 800 against an E
    // of 30, where the default C gives 80,000.
    insert({{"STD-OUT", 10.0, 10.1, 40.0, 1, {0, 1, 2, 3}, recent},
            {"STD-OLD", 10.0, 10.1, 40.0, 1, {0, 1, 2, 3}, older},
            // C x t^3 small against E: a large kinetic-energy correction.
            {"HIGH-KE", 0.0, 2.0, 40.0, 1, {0, 1, 2, 3}, recent, 0.0001, 30.0}});
    TestAnalysis analysis;
    analysis.SetConfiguration(settingsText(true, L"[Sample ID,,,][Known KV,4,1,][% KE,2,0,]"));
    // An hour as a fraction of a day, which takes in the run of ten minutes ago. It is set after
    // SetConfiguration, which would overwrite it.
    analysis.settings().setWindow(1.0 / 24.0);
    Rows view;
    analysis.attachView(&view);
    ASSERT_TRUE(analysis.ApplySettings());
    analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return view.rows.size() == 3; }));
    // The reports are waited for separately, as the rows being there does not show that the errors
    // have reached the sink.
    ASSERT_TRUE(runUntil([&] { return analysis.reasons.size() == 2; }));
    // Both runs share their second, so either may come first.
    std::vector<std::wstring> reasons = analysis.reasons;
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons,
              (std::vector<std::wstring>{L"The percent difference between the KV and the Known KV is out of tolerance.",
                                         L"The percent kinetic energy (%KE) is out of the specified tolerance."}));
    // The worker of a dynamic report does not end by itself, so it is stopped before the view is
    // taken away.
    analysis.stopWorker();
    analysis.attachView(nullptr);
}

// A run stored after a pass shows in a later one, once, however much earlier it is stamped than the
// last run shown: stored late, or in the hour repeated after the autumn clock change.
TEST_F(TLXSampleAnalysisTest, ADynamicWindowShowsEveryRunStoredAfterAPassWhateverItsStamp) {
    // Seconds by which the late run's stamp precedes the first run's: the same second, just before
    // it, and up to half an hour before it.
    for (const int earlier : {0, 1, 2, 30, 1800}) {
        SCOPED_TRACE(earlier);
        // Each round needs an empty table, and SetUp runs only once for the whole loop.
        TestHome::instance().recreateDatabase();
        const auto now = OleDateTime::now().toPtime();
        ASSERT_TRUE(now);
        const boost::posix_time::ptime recent = *now - boost::posix_time::seconds(5);
        insert({{"FIRST", 0.0, 2.0, 40.0, 1, {0, 1, 2, 3}, textOf(recent)}});
        TestAnalysis analysis;
        analysis.SetConfiguration(settingsText(true, L"[Sample ID,,,]"));
        analysis.settings().setWindow(1.0 / 24.0);
        Rows view;
        analysis.attachView(&view);
        ASSERT_TRUE(analysis.ApplySettings());
        // Refresh asks for a pass at once; the test does not wait out the 30 seconds between
        // dynamic passes.
        analysis.Refresh();
        ASSERT_TRUE(runUntil([&] { return view.rows.size() == 1; }));
        insert({{"LATE", 0.0, 2.0, 40.0, 1, {0, 1, 2, 3}, textOf(recent - boost::posix_time::seconds(earlier))}});
        analysis.Refresh();
        // At least two, not exactly two, so that a run shown twice ends the wait and is then
        // reported by the comparison of the rows below instead of as a timeout.
        ASSERT_TRUE(runUntil([&] { return view.rows.size() >= 2; }));
        // A later pass shows the next run and neither of the others again.
        insert({{"NEXT", 0.0, 2.0, 40.0, 1, {0, 1, 2, 3}, textOf(recent)}});
        analysis.Refresh();
        ASSERT_TRUE(runUntil([&] { return view.rows.size() >= 3; }));
        // The order is that of storing, not of the stamps: LATE comes second though it may be
        // stamped up to 1,800 seconds before FIRST.
        EXPECT_EQ(view.rows, (std::vector<std::vector<std::wstring>>{{L"FIRST"}, {L"LATE"}, {L"NEXT"}}));
        analysis.stopWorker();
        analysis.attachView(nullptr);
    }
}

TEST_F(TLXSampleAnalysisTest, AWindowWithMoreRunsThanOneRequestReadsShowsThemAll) {
    std::vector<StoredRun> runs;
    // Two whole pages and a part of a third, of a page small enough to fill.
    constexpr int kPage = 4;
    // Ten runs make pages of 4, 4 and 2. They all carry the same default stamp, so a page boundary
    // falls between runs that the time alone cannot tell apart.
    for (int i = 0; i < 2 * kPage + 2; ++i)
        runs.push_back({"R" + std::to_string(i), 0.0, 2.0, 40.0, 1, {0, 1, 2, 3}});
    insert(runs);
    TestAnalysis analysis;
    analysis.SetRowsPerPage(kPage);
    analysis.SetConfiguration(settingsText(false, L"[Sample ID,,,]"));
    Rows view;
    ASSERT_TRUE(aPassShows(analysis, view, runs.size()));
    std::set<std::wstring> ids;
    for (const auto& row : view.rows)
        ids.insert(row.at(0));
    // The count of rows is already right here; counting distinct ids shows that no run was
    // repeated in place of a lost one.
    EXPECT_EQ(ids.size(), runs.size());
    analysis.attachView(nullptr);
}

TEST_F(TLXSampleAnalysisTest, TheConfigurationActionRunsTheSheetAndAppliesWhatItTakes) {
    TestAnalysis analysis;
    analysis.SetConfiguration(settingsText(false, L"[Sample ID,,,]"));
    std::vector<std::wstring> questions;
    bool cancel = true;
    // Plays the user for both edits below: adds a KV column on the report page, then leaves the
    // sheet by Cancel or OK as cancel says, and answers No when asked about saving.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            questions.push_back(request.text);
            return int(ui::IDNO);
        }
        if (request.kind != ui::ModalKind::PropertySheet)
            return int(ui::IDCANCEL);
        // The cast is unchecked and relies on the test of the request's kind just above.
        auto& sheet = *static_cast<CSampleRunConfigSheet*>(request.window);
        sheet.SetActivePage(2);
        CDataFormatList& list = sheet.reportPage().list();
        // The row one past the last is the empty one, so this adds a column. Only the name is
        // typed; its digits and units are filled in, as the expected [KV,4,1,(mm2/s)] shows.
        list.EndEdit(list.rowCount(), 0, std::wstring(L"KV"));
        return int(cancel ? ui::IDCANCEL : ui::IDOK);
    });
    std::unique_ptr<Action> action(analysis.CreateConfigAction(0));
    ASSERT_NE(action, nullptr);
    // After Cancel the settings are as before, although the sheet's list had been edited.
    EXPECT_FALSE(action->edit());
    EXPECT_EQ(analysis.settings().ReportItems, L"[Sample ID,,,]");
    cancel = false;
    EXPECT_TRUE(action->edit());
    EXPECT_EQ(analysis.settings().ReportItems, L"[Sample ID,,,][KV,4,1,(mm2/s)]");
    // One question for two edits: the cancelled one asks nothing. Answering No declines only the
    // saving, and the new column stays in use.
    EXPECT_EQ(questions, std::vector<std::wstring>{
                             L"The analysis configuration has changed. Would you like to save the new configuration? "});
    ArrayOfDataTypeInfo columns;
    analysis.GetDataTypes(columns);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1]->name + columns[1]->units, L"KV (mm2/s)");
    bool refused = false;
    try {
        // Only action 0 exists here, and another index throws. The delete frees the action should
        // one be returned after all.
        delete analysis.CreateConfigAction(1);
    } catch (const InvalidException&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
}

TEST_F(TLXSampleAnalysisTest, SettingsNamingColumnsOfAnotherLanguageAreRefused) {
    int unknownColumns = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // Counts only the message about another language; other requests are answered but not
        // counted.
        if (request.kind == ui::ModalKind::MessageBox &&
            request.text.find(L"may have been created in a language different") != std::wstring::npos)
            ++unknownColumns;
        return int(ui::IDOK);
    });
    TestAnalysis analysis;
    analysis.SetConfiguration(settingsText(false, L"[Код образца,,,][КВ,4,1,(мм2/с)]"));
    EXPECT_FALSE(analysis.ApplySettings());
    EXPECT_EQ(unknownColumns, 1);
    // Opening the view goes through the same check, so no window appears and the user is told a
    // second time.
    EXPECT_EQ(analysis.OpenView(), nullptr);
    EXPECT_EQ(unknownColumns, 2);
}

TEST_F(TLXSampleAnalysisTest, RefusedSettingsLeaveNoHalfOfTheirColumnsUnderTheTable) {
    insert({{"OIL-1", 0.0, 45.678, 40.0, 1, {0, 1, 2, 3}}});
    TestAnalysis analysis;
    analysis.SetConfiguration(settingsText(false, kItems));
    Rows view;
    ASSERT_TRUE(aPassShows(analysis, view, 1));
    // Answers the refusal's message, which would otherwise wait for a user.
    ui::ScopedModalHook hook([](ui::ModalRequest&) { return int(ui::IDOK); });
    // The first name is known and the second, in Cyrillic letters, is not, so the refusal comes
    // when one column has already been accepted. That column must not remain either.
    analysis.SetConfiguration(settingsText(false, L"[Sample ID,,,][КВ,4,1,(мм2/с)]"));
    EXPECT_FALSE(analysis.ApplySettings());
    // Rows of a refresh now would have the cells of no column the table shows.
    ArrayOfDataTypeInfo columns;
    analysis.GetDataTypes(columns);
    EXPECT_TRUE(columns.empty());
    EXPECT_TRUE(view.rows.empty()); // the table was rebuilt
    analysis.attachView(nullptr);
}

// A main window for the report's frame, as the main program has.
class TLXSampleAnalysisViewTest : public testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_main = new ui::CMDIFrameWnd(); // frames delete themselves
        ASSERT_TRUE(m_main->LoadFrame(0));
        m_application.m_pMainWnd = m_main;
        m_main->ShowWindow(ui::SW_SHOW);
    }
    // The pointer is cleared before the frame is destroyed. The frame deletes itself, so there is
    // no delete here.
    void TearDown() override {
        m_application.m_pMainWnd = nullptr;
        m_main->DestroyWindow();
    }
    // As a member, the application exists before SetUp creates the frame and is still there when
    // TearDown destroys it.
    ui::CWinApp m_application;
    ui::CMDIFrameWnd* m_main = nullptr;
};

TEST_F(TLXSampleAnalysisViewTest, TheViewOpensShowsItsRowsAndPrints) {
    TLXSampleAnalysisTest::insertRuns({{"STD-1", 10.0, 10.02, 40.0, 1, {0, 1, 2, 3}},
                                       {"OIL-2", 0.0, 45.6, 40.0, 2, {0, 1, 2, 0}}});
    CAnalysisTable::setCloseAnalysis([](Analysis*) {});
    // Held by pointer because the close callback further down destroys the analysis in the middle
    // of the test.
    auto analysis = std::make_unique<TestAnalysis>();
    analysis->SetConfiguration(TLXSampleAnalysisTest::settingsText(false, kItems));
    ui::CWnd* frame = analysis->OpenView();
    ASSERT_NE(frame, nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->m_hMenuShared, nullptr); // the report window's File and Help menus
    auto* table = dynamic_cast<CAnalysisTable*>(child->getActiveView());
    ASSERT_NE(table, nullptr);
    // Waiting for the worker to end too means that the screenshot and the printout are made from a
    // finished table.
    ASSERT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 2 && !analysis->workerRunning(); }));
    frame->MoveWindow(0, 0, 1100, 300);
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ui::saveWindowImage(*frame, (folder / "tlxanalysis_report.png").string()));
    // Reads the file back, since a file that exists need not be a readable image.
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "tlxanalysis_report.png").string())).isNull());

    const std::filesystem::path pdf = TestHome::instance().folder() / "tlxanalysis.pdf";
    QString page;
    // Prints the table to a PDF and gives back its text, so the title, headings and sample names
    // can be looked for.
    ASSERT_TRUE(frameworktest::printedText(*table, pdf, page));
    EXPECT_TRUE(page.contains("TLX Analysis")) << page.toStdString();
    EXPECT_TRUE(page.contains("KV (mm2/s)"));
    EXPECT_TRUE(page.contains("STD-1"));
    EXPECT_TRUE(page.contains("OIL-2"));
    // The user closes the report: its frame goes, and the analysis is closed after its view.
    CAnalysisTable::setCloseAnalysis([&](Analysis* closed) {
        EXPECT_EQ(closed, analysis.get());
        analysis.reset();
    });
    // Destroying the frame leads to the callback just set, which drops the analysis.
    frame->DestroyWindow();
    // Qt runs deferred deletions from the event loop, which does not run here, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the widgets go
    EXPECT_EQ(analysis, nullptr);
    // The callback refers to this test's local variables, so it is replaced before they go out of
    // scope.
    CAnalysisTable::setCloseAnalysis([](Analysis*) {});
}

TEST_F(TLXSampleAnalysisViewTest, ClosingTheWindowStopsTheDynamicUpdate) {
    CAnalysisTable::setCloseAnalysis([](Analysis*) {}); // the analysis outlives its window here
    auto analysis = std::make_unique<TestAnalysis>();
    analysis->SetConfiguration(TLXSampleAnalysisTest::settingsText(true, L"[Sample ID,,,]"));
    ui::CWnd* frame = analysis->OpenView();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(analysis->workerRunning()); // a dynamic report keeps its worker
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The closing of the window alone must stop the worker, since the analysis itself is still
    // alive here.
    EXPECT_FALSE(analysis->workerRunning());
    analysis->Refresh(); // nothing to show the rows in
    EXPECT_FALSE(analysis->workerRunning());
}

} // namespace
