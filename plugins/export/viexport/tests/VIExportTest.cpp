// The VI export driven as the application drives it: pairs in a fixture samples.mdb go to a file
// port, in a fixed pass and in two passes of a moving window.

#include "plugins/export/viexport/CVIASCIIPortOutput.h"

#include "plugins/export/common/tests/ExportPassTestSupport.h"
#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"
#include "plugins/framework/tests/VIMatchTestSupport.h"

#include "plugins/framework/CAnalysisTable.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "hvxports/HVXFilePort.h"
#include "platform/database/Transaction.h"
#include "platform/system/Format.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/TestSupport.h"
#include "viscocommon/CViscoException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace db = platform::database;
using archivetest::TestHome;
using exporttest::FaultyFilePort;
using exporttest::freshOutputFile;
using exporttest::passOnce;
using exporttest::storedText;
using frameworktest::fileText;
using frameworktest::runUntil;

namespace {

class TestVIExport : public frameworktest::ExportUnderTest<CVIASCIIPortOutput> {
public:
    TestVIExport() : ExportUnderTest(L"VI Export", L"VI pairs") {}
    HVXCMN::IPortManager& ports() { return PortManager(); }
};

using Rows = frameworktest::RowKeys;

struct Result {
    std::string id;
    std::string lowId; // empty: a low row
    double temperature;
    double viscosity;
    std::string matchTime;
};

class VIExportTest : public testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_output = freshOutputFile("VI.TXT");
    }

    void insert(const std::vector<Result>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection,
                                "INSERT INTO Samples (s_GUID, \"VI Low GUID\", \"VI Match Time\", Timestamp, Description, "
                                "\"Average Temperature\", \"Average Viscosity\", Valid) VALUES (?, ?, ?, ?, ?, ?, ?, 1)");
        for (const Result& row : rows) {
            statement.reset();
            statement.bindAll({guid(row.id), guid(row.lowId.empty() ? row.id : row.lowId), row.matchTime,
                               std::string("2026-01-10 09:00:00"), row.id, row.temperature, row.viscosity});
            statement.step();
        }
        transaction.commit();
    }

    // Rows stored as results are, unmatched, to be matched later.
    void storeUnmatched(std::vector<Result> rows) {
        for (Result& row : rows) {
            row.lowId.clear();
            row.matchTime = "1938-01-01 00:00:00";
        }
        insert(rows);
    }

    void match(const std::string& low, const std::string& high, const std::string& matchTime) {
        vimatchtest::matchPair(guid(low), guid(high), matchTime);
    }

    std::string guid(const std::string& id) {
        auto& text = m_guids[id];
        if (text.empty()) {
            const std::wstring created = Guid::create().toString();
            text.assign(created.begin(), created.end());
        }
        return text;
    }

    // One file port, or two with second, each with the same templates.
    std::wstring settingsText(bool dynamic,
                              const std::wstring& record = L"[ID,%s];[LKV,%.2f];[HKV,%.2f];[VI,%.0f][ASCII,13][ASCII,10]",
                              const std::filesystem::path& second = {}) const {
        const auto each = [&](const std::wstring& item) { return item + L"\t" + (second.empty() ? L"" : item + L"\t"); };
        const std::wstring names = m_output.wstring() + L"\t" + (second.empty() ? L"" : second.wstring() + L"\t");
        return each(L"1") + L"\v" + names + L"\v" + each(L"9600,n,8,1,0") + L"\v" + each(L"2") + L"\v" +
               each(L"VI[ASCII,13][ASCII,10]") + L"\v" + each(record) + L"\v" + each(L"END") +
               L"\v\v\v\v\v"
               L"01/01/2026 00:00:00\v01/31/2026 23:59:59\v1\v" +
               std::wstring(dynamic ? L"1" : L"0") + L"\v1\v";
    }

    // A window of the last day, the pairs matched before it included, started now.
    void startMovingWindow(TestVIExport& module, Rows& view, const std::wstring& record = L"",
                           const std::filesystem::path& second = {}) const {
        module.SetConfiguration(record.empty() ? settingsText(true) : settingsText(true, record, second));
        module.settings().setFlag(CPortOutputConfig::kHidePreviousSamples, false);
        module.settings().setWindow(1.0);
        module.attachView(&view);
        module.RestartExport();
    }

    std::filesystem::path m_output;
    std::map<std::string, std::string> m_guids;
};

} // namespace

TEST_F(VIExportTest, FixedPassSendsEveryPairBetweenHeaderAndFooter) {
    insert({{"A", "", 40, 73.30, "2026-01-10 10:00:00"},
            {"A100", "A", 100, 8.86, "2026-01-10 10:00:00"},
            // Equal temperatures: reported, no record; the pairs after it still go out.
            {"B", "", 60, 20, "2026-01-10 10:00:01"},
            {"B60", "B", 60, 10, "2026-01-10 10:00:01"},
            {"C", "", 40, 22.83, "2026-01-10 10:00:02"},
            {"C100", "C", 100, 5.05, "2026-01-10 10:00:02"}});
    TestVIExport module;
    module.SetConfiguration(settingsText(false));
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    ASSERT_TRUE(module.hasPort(m_output.wstring()));
    module.Refresh();
    const std::string expected = "VI\r\nA;73.30;8.86;92\r\nC;22.83;5.05;156\r\nEND";
    EXPECT_TRUE(runUntil([&] { return fileText(m_output) == expected; })) << fileText(m_output);
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 4; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"A", L"C", L"Footer"}));
    EXPECT_TRUE(runUntil([&] { return !module.workerRunning(); }));
    EXPECT_EQ(module.reasons, std::vector<std::wstring>{L"VI calculation error. Low temp must be less than high temp."});
    module.attachView(nullptr);
}

TEST_F(VIExportTest, MovingWindowSendsPairsMatchedLaterInTheSameSecond) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::string matched = storedText(*now - boost::posix_time::hours(1));
    // Stored before the export starts; D is matched after its first pass.
    storeUnmatched({{"A", "", 40, 73.30, ""}, {"A100", "", 100, 8.86, ""}, {"D", "", 40, 22.83, ""},
                    {"D100", "", 100, 5.05, ""}});
    match("A", "A100", matched);
    TestVIExport module;
    Rows view;
    startMovingWindow(module, view);
    ASSERT_TRUE(module.settings().dynamicUpdate());
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 2; }));
    // Matched in the same second as A, after the pass that sent A.
    match("D", "D100", matched);
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 3; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"A", L"D"}));
    // A row is posted once its record is queued to the port; the file sees it a little later.
    EXPECT_TRUE(runUntil([&] { return fileText(m_output) == "VI\r\nA;73.30;8.86;92\r\nD;22.83;5.05;156\r\n"; })) << fileText(m_output);
    EXPECT_TRUE(module.reasons.empty());
    module.attachView(nullptr);
}

TEST_F(VIExportTest, MovingWindowSendsPairsMatchedAtAnEarlierClockTime) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    storeUnmatched({{"A", "", 40, 73.30, ""}, {"A100", "", 100, 8.86, ""}, {"D", "", 40, 22.83, ""},
                    {"D100", "", 100, 5.05, ""}, {"E", "", 40, 73.30, ""}, {"E100", "", 100, 8.86, ""}});
    match("A", "A100", storedText(*now - boost::posix_time::minutes(10)));
    TestVIExport module;
    Rows view;
    startMovingWindow(module, view);
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 2; }));
    // Matched after that pass with the clock an hour back (the autumn change), then three days back.
    match("D", "D100", storedText(*now - boost::posix_time::minutes(70)));
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 3; }));
    match("E", "E100", storedText(*now - boost::posix_time::hours(72)));
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 4; }));
    // A pass with nothing new sends nothing.
    const int passes = module.passes();
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return module.passes() > passes; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"A", L"D", L"E"}));
    EXPECT_TRUE(runUntil([&] {
        return fileText(m_output) == "VI\r\nA;73.30;8.86;92\r\nD;22.83;5.05;156\r\nE;73.30;8.86;92\r\n";
    })) << fileText(m_output);
    EXPECT_TRUE(module.reported().empty());
    module.attachView(nullptr);
}

TEST_F(VIExportTest, MovingWindowSendsAPairMatchedBetweenItsStartAndItsFirstPass) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    storeUnmatched({{"A", "", 40, 73.30, ""}, {"A100", "", 100, 8.86, ""}, {"B", "", 40, 22.83, ""},
                    {"B100", "", 100, 5.05, ""}, {"C", "", 40, 73.30, ""}, {"C100", "", 100, 8.86, ""}});
    match("A", "A100", storedText(*now - boost::posix_time::minutes(10)));
    TestVIExport module;
    Rows view;
    startMovingWindow(module, view);
    // Matched after the window's end was fixed and before its first pass read the log.
    match("B", "B100", storedText(*now + boost::posix_time::minutes(1)));
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() >= 2; }));
    match("C", "C100", storedText(*now + boost::posix_time::minutes(2)));
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return std::count(view.keys.begin(), view.keys.end(), L"C") == 1; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"A", L"B", L"C"}));
    EXPECT_TRUE(runUntil([&] {
        return fileText(m_output) == "VI\r\nA;73.30;8.86;92\r\nB;22.83;5.05;156\r\nC;73.30;8.86;92\r\n";
    })) << fileText(m_output);
    EXPECT_TRUE(module.reported().empty());
    module.attachView(nullptr);
}

// Pairs the export leaves out are counted in its window's status pane with why, in place of "Idle",
// and each is named once on the error monitor, however many ports and passes meet it.
TEST_F(VIExportTest, TheWindowSaysHowManyPairsAreLeftOutAndEachIsNamedOnce) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::string matched = storedText(*now - boost::posix_time::hours(1));
    insert({{"A", "", 40, 73.30, matched},
            {"A100", "A", 100, 8.86, matched},
            {"B", "", 60, 20, matched}, // equal temperatures
            {"B60", "B", 60, 10, matched},
            {"C", "", 40, 3.0, matched}, // equal viscosities
            {"C100", "C", 100, 3.0, matched}});
    const std::filesystem::path second = freshOutputFile("VI2.TXT");
    const exporttest::ExportWindowHost host;
    ASSERT_TRUE(host.loaded());
    const std::wstring status =
        L"Idle. Pairs left out of the export: 2 (1 whose viscosity is not lower at the higher "
        L"temperature; 1 whose lower viscosity is not at the higher temperature); each is "
        L"named under General on the error monitor bar.";
    const std::vector<std::wstring> named{
        L"VI calculation error. Low temp must be less than high temp.",
        L"VI calculation error. Low temp viscosity must be greater than high temp viscosity."};
    for (const bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic);
        m_output = freshOutputFile("VI.TXT");
        std::filesystem::remove(second);
        TestVIExport module;
        module.SetConfiguration(settingsText(dynamic, L"[ID,%s];[VI,%.0f][ASCII,13][ASCII,10]", second));
        module.settings().setFlag(CPortOutputConfig::kHidePreviousSamples, false);
        module.settings().setWindow(1.0);
        module.RestartExport();
        platform::ui::CWnd* frame = module.OpenView();
        ASSERT_NE(frame, nullptr);
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            if (pass > 0) {
                ASSERT_TRUE(passOnce(module));
            }
            EXPECT_TRUE(runUntil([&] { return module.passes() > pass && module.statusText() == status; }))
                << platform::format::wideToUtf8(module.statusText());
        }
        std::vector<std::wstring> reported = module.reported();
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, named);
        if (dynamic) {
            const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
            std::filesystem::create_directories(folder);
            frame->MoveWindow(0, 0, 1500, 200);
            EXPECT_TRUE(platform::ui::saveWindowImage(*frame, (folder / "vi_export_pairs_left_out.png").string()));
        }
        EXPECT_TRUE(runUntil([&] { return fileText(second).find("A;92") != std::string::npos; }));
        EXPECT_EQ(fileText(second).find("B;"), std::string::npos);
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        module.stopWorker();
    }
}

// The file's opens and writes fail at random moments and come back, a whole pass meets a port that
// cannot write, and a record may go in two texts: the file gets every pair once, whole, in the order
// of the matching, those matched before the export started and those matched after.
TEST_F(VIExportTest, EveryPairReachesAFileThatFailsAtRandomOnceWholeAndInMatchOrder) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    // Each record in two texts, so that a port may take one and refuse the other.
    const std::wstring record = L"[ID,%s][DELAY,0];[LKV,%.2f][ASCII,13][ASCII,10]";
    const auto low = [](int i) {
        char id[8];
        std::snprintf(id, sizeof id, "P%03d", i);
        return std::string(id);
    };
    const auto viscosity = [](int i) { return double(i % 7) + 10.25; };
    const auto matchTime = [&](int i) { return storedText(*now - boost::posix_time::minutes(50) + boost::posix_time::seconds(i)); };
    // More pairs than the port holds; the first matched before the start, stored against their
    // match order.
    const int firstGo = int(HVXCMN::HVXFilePort::kMaxQueued) + 44;
    const int count = firstGo + 20;
    std::vector<Result> matched;
    for (int i = firstGo - 1; i >= 0; --i) {
        matched.push_back({low(i), "", 40, viscosity(i), matchTime(i)});
        matched.push_back({low(i) + "H", low(i), 100, 5.0, matchTime(i)});
    }
    insert(matched);

    TestVIExport module;
    Rows view;
    startMovingWindow(module, view, record);
    // The export's port: the plan is put in before anything is sent.
    FaultyFilePort port(module.ports(), m_output, 94);
    ASSERT_TRUE(port.opened());
    ASSERT_TRUE(module.hasPort(m_output.wstring()));
    const auto pass = [&] { return passOnce(module); };
    ASSERT_TRUE(pass());
    port.release();
    std::vector<Result> later;
    for (int i = firstGo; i < count; ++i) {
        later.push_back({low(i), "", 40, viscosity(i), ""});
        later.push_back({low(i) + "H", "", 100, 5.0, ""});
    }
    storeUnmatched(later);
    for (int i = firstGo; i < count; ++i)
        match(low(i), low(i) + "H", matchTime(i));

    std::string expected = "VI\r\n";
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%s;%.2f\r\n", low(i).c_str(), viscosity(i));
        expected += line;
    }
    // Each pass sends what the port has not taken; a fault lasts a few tries, so passes get on.
    EXPECT_TRUE(port.passUntilFileHolds(pass, expected)) << fileText(m_output);
    module.attachView(nullptr);
    module.stopWorker();
}

// Two ports, the second one's folder missing when the export opens and made after a few passes, each
// failing at random moments once it has opened and coming back, while pairs are linked between the
// passes: each file gets its header and every pair once, whole and in the order of the matching.
TEST_F(VIExportTest, PortsThatOpenLateFailAndComeBackGetEveryPairOnceWholeAndInMatchOrder) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::wstring record = L"[ID,%s][DELAY,0];[LKV,%.2f][ASCII,13][ASCII,10]";
    const auto low = [](int i) {
        char id[8];
        std::snprintf(id, sizeof id, "P%03d", i);
        return std::string(id);
    };
    const auto viscosity = [](int i) { return double(i % 7) + 10.25; };
    const auto matchTime = [&](int i) { return storedText(*now - boost::posix_time::minutes(50) + boost::posix_time::seconds(i)); };
    // More pairs than a port holds matched before the start, more after it.
    const int firstGo = int(HVXCMN::HVXFilePort::kMaxQueued) + 44;
    const int count = firstGo + 30;
    std::string expected = "VI\r\n";
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%s;%.2f\r\n", low(i).c_str(), viscosity(i));
        expected += line;
    }
    const auto matchLater = [&](int from, int to) {
        std::vector<Result> rows;
        for (int i = from; i < to; ++i) {
            rows.push_back({low(i), "", 40, viscosity(i), ""});
            rows.push_back({low(i) + "H", "", 100, 5.0, ""});
        }
        storeUnmatched(rows);
        for (int i = from; i < to; ++i)
            match(low(i), low(i) + "H", matchTime(i));
    };
    for (const unsigned seed : {98u, 4711u, 20261216u}) {
        SCOPED_TRACE(seed);
        TestHome::instance().recreateDatabase();
        m_output = freshOutputFile("VI.TXT");
        const std::filesystem::path second = m_output.parent_path() / ("LateVI" + std::to_string(seed)) / "VI2.TXT";
        std::vector<Result> matched;
        for (int i = firstGo - 1; i >= 0; --i) {
            matched.push_back({low(i), "", 40, viscosity(i), matchTime(i)});
            matched.push_back({low(i) + "H", low(i), 100, 5.0, matchTime(i)});
        }
        insert(matched);
        TestVIExport module;
        Rows view;
        exporttest::LateFilePort late(module.ports(), second, seed);
        startMovingWindow(module, view, record, second);
        ASSERT_FALSE(module.hasPort(second.wstring()));
        FaultyFilePort first(module.ports(), m_output, seed);
        ASSERT_TRUE(first.opened());
        const auto pass = [&] { return passOnce(module); };
        ASSERT_TRUE(pass());
        first.release();
        int linked = firstGo;
        EXPECT_TRUE(exporttest::passUntilFilesHold(
            pass, {{m_output, expected}, {second, expected}},
            [&] { return first.talker().outputWritten() == first.talker().outputTaken() && late.written(); },
            [&] {
                late.afterPass([&] { return module.hasPort(second.wstring()); });
                if (linked < count) {
                    matchLater(linked, linked + 10);
                    linked += 10;
                }
            }))
            << fileText(m_output).size() << " " << fileText(second);
        module.attachView(nullptr);
        module.stopWorker();
    }
}
