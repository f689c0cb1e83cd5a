// The polymer export driven as the application drives it: polymer rows of a fixture samples.mdb go
// to a file port, in a fixed pass and in two passes of a moving window.

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/polyexport/CPolyASCIIPortOutput.h"

#include "plugins/export/common/tests/ExportPassTestSupport.h"
#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"
#include "viscocommon/CViscoException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace db = platform::database;
using archivetest::TestHome;
using exporttest::freshOutputFile;
using exporttest::storedText;
using frameworktest::fileText;
using frameworktest::runUntil;
using frameworktest::runWhileProgressing;

namespace {

class TestPolyExport : public frameworktest::ExportUnderTest<CPolyASCIIPortOutput> {
public:
    TestPolyExport() : ExportUnderTest(L"Polymer Export", L"Polymer runs") {}
};

using Rows = frameworktest::RowKeys;

struct Row {
    std::string id;
    std::string timestamp;
    double rv;
    double knownViscosity = -1;
    int valid = 1;
};

class PolyExportTest : public testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_output = freshOutputFile("POLY.TXT");
    }

    void insert(const std::vector<Row>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection, "INSERT INTO Samples (s_GUID, Timestamp, Description, \"Average Viscosity\", "
                                            "\"Known Viscosity\", Valid, Pressure) VALUES (?, ?, ?, ?, ?, ?, 0.5)");
        for (const Row& row : rows) {
            statement.reset();
            const std::wstring guid = Guid::create().toString();
            statement.bindAll({std::string(guid.begin(), guid.end()), row.timestamp, row.id, row.rv, row.knownViscosity,
                               std::int64_t{row.valid}});
            statement.step();
        }
        transaction.commit();
    }

    // Fields 1 to 16 of the shared record, then the two flags of the sample exports.
    std::wstring settingsText(bool dynamic, const wchar_t* flags) const {
        return L"1\t\v" + m_output.wstring() + L"\t\v9600,n,8,1,0\t\v2\t\vPOLY[ASCII,13][ASCII,10]\t\v"
               L"[ID,%s];[RV,%.2f];[REDV,%.1f][ASCII,13][ASCII,10]\t\vEND\t\v\v\v\v\v"
               L"01/01/2026 00:00:00\v01/31/2026 23:59:59\v1\v" +
               std::wstring(dynamic ? L"1" : L"0") + L"\v0\v" + flags;
    }

    std::filesystem::path m_output;
};

} // namespace

TEST_F(PolyExportTest, FixedPassSendsThePolymerRowsTheFlagsSelect) {
    insert({{"P1", "2026-01-10 10:00:00", 1.5},
            {"Solvent", "2026-01-10 10:00:01", -1},
            {"Failed", "2026-01-10 10:00:02", 0},
            {"Invalid", "2026-01-10 10:00:03", 2.0, -1, 0},
            {"Kinematic", "2026-01-10 10:00:04", 12.0, 0},
            {"Late", "2026-02-10 10:00:00", 1.5}});
    struct Case {
        const wchar_t* flags; // output unsuccessful, output invalid
        const char* records;
    } const cases[] = {
        {L"0\v0\v", "P1;1.50;1.0\r\nSolvent;-1.00;0.0\r\n"},
        {L"1\v1\v", "P1;1.50;1.0\r\nSolvent;-1.00;0.0\r\nFailed;0.00;-2.0\r\nInvalid;2.00;2.0\r\n"},
    };
    for (const auto& c : cases)
        exporttest::expectFixedPass<TestPolyExport>(settingsText(false, c.flags), m_output,
                                                    std::string("POLY\r\n") + c.records + "END");
}

TEST_F(PolyExportTest, MovingWindowSendsRowsStampedLaterInTheSameSecond) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::string stamped = storedText(*now - boost::posix_time::hours(1));
    insert({{"P1", stamped, 1.5}});
    TestPolyExport module;
    module.SetConfiguration(settingsText(true, L"0\v1\v"));
    module.settings().setWindow(1.0);
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    ASSERT_TRUE(module.settings().dynamicUpdate());
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 2; }));
    // Stored in the same second as P1, after the pass that sent P1.
    insert({{"P2", stamped, 2.0}});
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 3; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"P1", L"P2"}));
    // A row is posted once its record is queued to the port; the file sees it a little later.
    EXPECT_TRUE(runUntil([&] { return fileText(m_output) == "POLY\r\nP1;1.50;1.0\r\nP2;2.00;2.0\r\n"; })) << fileText(m_output);
    module.attachView(nullptr);
}

TEST_F(PolyExportTest, AWindowWithMoreRowsThanOneStatementReadsExportsThemAll) {
    std::vector<Row> rows;
    // Two whole pages and a part of a third, of a page small enough to fill.
    constexpr int kPage = 4;
    const int count = 2 * kPage + 2;
    for (int i = 0; i < count; ++i)
        rows.push_back({"R" + std::to_string(i), "2026-01-10 10:00:00", 1.5});
    insert(rows);
    TestPolyExport module;
    module.SetRowsPerPage(kPage);
    module.SetConfiguration(settingsText(false, L"0\v1\v"));
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    module.Refresh();
    // Header, every row and the footer.
    EXPECT_TRUE(runWhileProgressing([&] { return view.keys.size() == std::size_t(count) + 2; },
                                    [&] { return view.keys.size(); }))
        << view.keys.size();
    // Each row once: none left out or sent again where a page ends among rows of one time stamp.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::count(view.keys.begin(), view.keys.end(), L"R" + std::to_wstring(i)), 1) << i;
    EXPECT_TRUE(runUntil([&] { return !module.workerRunning(); }));
    module.attachView(nullptr);
}
