// The sample export driven as the application drives it: rows of a fixture samples.mdb go to file
// ports, in a fixed pass and in passes of a moving window.

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/stdexport/CStdASCIIPortOutput.h"

#include "plugins/export/common/tests/ExportPassTestSupport.h"
#include "plugins/export/common/tests/SheetPictures.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "plugins/framework/CAnalysisTable.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "hvxports/HVXFilePort.h"
#include "hvxports/IPortOutputWatcher.h"
#include "hvxports/IPortTalker.h"
#include "platform/database/Transaction.h"
#include "platform/system/Format.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace db = platform::database;
using archivetest::TestHome;
using exporttest::AtScopeEnd;
using exporttest::FaultyFilePort;
using exporttest::freshOutputFile;
using exporttest::passOnce;
using exporttest::storedText;
using frameworktest::fileText;
using frameworktest::runUntil;
using frameworktest::runWhileProgressing;

namespace {

class TestStdExport : public frameworktest::ExportUnderTest<CStdASCIIPortOutput> {
public:
    TestStdExport() : ExportUnderTest(L"Sample Export", L"Sample runs") {}
    HVXCMN::IPortManager& ports() { return PortManager(); }
};

using Rows = frameworktest::RowKeys;

// Ports that take every text, or a given number more and then refuse (as a file port does while its
// disk is full); each keeps the texts it took, and tells them written at once or when let go.
class CountedPorts : public frameworktest::WatcherCounts {
public:
    class Port : public HVXCMN::IPortTalker {
    public:
        void allowOutput() override {}
        bool sendOutput(const std::wstring& text, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) override {
            std::lock_guard lock(m_mutex);
            if (m_left == 0)
                return false;
            if (m_left > 0)
                --m_left;
            m_taken += text;
            ++m_texts;
            if (!m_holding)
                m_written = m_texts;
            return true;
        }
        std::uint64_t outputTaken() const override {
            std::lock_guard lock(m_mutex);
            return m_texts;
        }
        std::uint64_t outputWritten() const override {
            std::lock_guard lock(m_mutex);
            return m_written;
        }
        // Whether what it takes is written at once (as by default) or waits until it is no longer held.
        void holdWrites(bool hold) {
            std::lock_guard lock(m_mutex);
            m_holding = hold;
            if (!hold)
                m_written = m_texts;
        }
        // -1: every text.
        void takeMore(int count) {
            std::lock_guard lock(m_mutex);
            m_left = count;
        }
        // The first field of each line taken.
        std::vector<std::wstring> lines() const {
            std::lock_guard lock(m_mutex);
            std::vector<std::wstring> keys;
            for (std::size_t at = 0; at < m_taken.size();) {
                const std::size_t end = m_taken.find(L"\r\n", at);
                const std::wstring line = m_taken.substr(at, end - at);
                keys.push_back(line.substr(0, line.find(L';')));
                at = end == std::wstring::npos ? m_taken.size() : end + 2;
            }
            return keys;
        }

    private:
        mutable std::mutex m_mutex;
        int m_left = -1;
        std::wstring m_taken;
        std::uint64_t m_texts = 0;
        std::uint64_t m_written = 0;
        bool m_holding = false;
    };

    HVXCMN::IPortTalker* openPort(const std::wstring& name, HVXCMN::HVXPortType, HVXCMN::IPortWatcher& watcher,
                                  unsigned) override {
        watchersOf[name] = &watcher;
        return &ports[name];
    }
    std::map<std::wstring, Port> ports;
    std::map<std::wstring, HVXCMN::IPortWatcher*> watchersOf; // the export's watcher of each port
};

// Counted ports that stand for TCP client ports that are down: each says it is not logged in, as such
// a port's state does, and keeps the states the export gives it.
class TcpClientPorts : public CountedPorts {
public:
    void getPortState(const std::wstring&, std::wstring& state) override {
        std::lock_guard lock(m_mutex);
        state = L"********,1,0,0,0.0.0.0,0.0.0.0,0";
    }
    void setPortState(const std::wstring&, const std::wstring& state) override {
        std::lock_guard lock(m_mutex);
        m_states.push_back(state);
    }
    std::vector<std::wstring> states() {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
private:
    std::mutex m_mutex;
    std::vector<std::wstring> m_states;
};

class StdExportOnPorts : public TestStdExport {
public:
    explicit StdExportOnPorts(HVXCMN::IPortManager& ports) : m_ports(ports) {}
    ~StdExportOnPorts() override { stopWorker(); }
    // The rows the passes read so far (worker, settings lock).
    int rowsRead() {
        std::lock_guard lock(settingsLock());
        return m_rowsRead;
    }
    std::size_t takenMarks() {
        std::lock_guard lock(settingsLock());
        return TakenMarks();
    }

protected:
    HVXCMN::IPortManager& PortManager() override { return m_ports; }
    // Asked of every row a moving window's pass reads.
    bool AlreadyExported(const PassRow& row) const override {
        ++m_rowsRead;
        return TestStdExport::AlreadyExported(row);
    }

private:
    HVXCMN::IPortManager& m_ports;
    mutable int m_rowsRead = 0;
};

struct Row {
    std::string id;
    std::string timestamp;
    double kv;
    int valid = 1;
    std::string instrument = "TLX62-A";
};

class StdExportTest : public testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_first = freshOutputFile("STD1.TXT");
        m_second = freshOutputFile("STD2.TXT");
    }

    // A time stamp as stored, the given minutes before now.
    static std::string minutesAgo(int minutes) {
        const auto now = OleDateTime::now().toPtime();
        EXPECT_TRUE(now);
        return now ? storedText(*now - boost::posix_time::minutes(minutes)) : std::string();
    }

    void insert(const std::vector<Row>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection, "INSERT INTO Samples (s_GUID, Timestamp, Description, \"Average Viscosity\", "
                                            "Valid, Instrument, \"Average Temperature\", \"Known Viscosity\") "
                                            "VALUES (?, ?, ?, ?, ?, ?, 40.0, 0)");
        for (const Row& row : rows) {
            statement.reset();
            const std::wstring guid = Guid::create().toString();
            statement.bindAll({std::string(guid.begin(), guid.end()), row.timestamp, row.id, row.kv,
                               std::int64_t{row.valid}, row.instrument});
            statement.step();
        }
        transaction.commit();
    }

    // One file port (two with both), fields 8 to 16 of the shared record, then the two flags.
    std::wstring settingsText(bool dynamic, const wchar_t* flags, bool both = false,
                              const std::wstring& instruments = L"",
                              const std::wstring& record = L"[ID,%s];[KV,%.2f];[SUS,%.1f][ASCII,13][ASCII,10]") const {
        const std::wstring names = m_first.wstring() + L"\t" + (both ? m_second.wstring() + L"\t" : L"");
        const auto twice = [both](const std::wstring& item) { return item + L"\t" + (both ? item + L"\t" : L""); };
        return twice(L"1") + L"\v" + names + L"\v" + twice(L"9600,n,8,1,0") + L"\v" + twice(L"2") + L"\v" +
               twice(L"RUNS[ASCII,13][ASCII,10]") + L"\v" + twice(record) +
               L"\v" + twice(L"END") + L"\v" + instruments + L"\v\v\v\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v1\v" +
               std::wstring(dynamic ? L"1" : L"0") + L"\v0\v" + flags;
    }

    // A moving window of the last day with the settings text, started now, its rows shown in view.
    static void startMovingWindow(TestStdExport& module, Rows& view, const std::wstring& settings) {
        module.SetConfiguration(settings);
        module.settings().setWindow(1.0);
        module.attachView(&view);
        module.RestartExport();
    }

    std::filesystem::path m_first;
    std::filesystem::path m_second;
};

} // namespace

TEST_F(StdExportTest, FixedPassSendsTheSamplesTheFlagsSelect) {
    insert({{"S1", "2026-01-10 10:00:00", 32.5},
            {"Failed", "2026-01-10 10:00:01", 0},
            {"Invalid", "2026-01-10 10:00:02", 10.0, 0},
            {"Other", "2026-01-10 10:00:03", 12.0, 1, "MiniLX"},
            {"Late", "2026-02-10 10:00:00", 32.5}});
    struct Case {
        const wchar_t* flags; // output unsuccessful, output invalid
        const wchar_t* instruments;
        const char* records;
    } const cases[] = {
        {L"0\v0\v", L"", "S1;32.50;152.8\r\nOther;12.00;66.0\r\n"},
        {L"1\v1\v", L"", "S1;32.50;152.8\r\nFailed;0.00;25.5\r\nInvalid;10.00;58.9\r\nOther;12.00;66.0\r\n"},
        {L"1\v1\v", L"'TLX62*'", "S1;32.50;152.8\r\nFailed;0.00;25.5\r\nInvalid;10.00;58.9\r\n"},
    };
    for (const auto& c : cases)
        exporttest::expectFixedPass<TestStdExport>(settingsText(false, c.flags, false, c.instruments), m_first,
                                                   std::string("RUNS\r\n") + c.records + "END");
}

// The suite ships in Russian: sample IDs in any script reach the file whole, as UTF-8, and an ASCII
// export stays byte for byte what it was.
TEST_F(StdExportTest, SampleIDsInAnyScriptAreWrittenAsUtf8) {
    insert({{"\xD0\x9F\xD0\xBE\xD0\xBB\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80-A", "2026-01-10 10:00:00", 32.5},
            {"Caf\xC3\xA9 \xC2\xB0", "2026-01-10 10:00:01", 10.0},
            {"Plain", "2026-01-10 10:00:02", 12.0}});
    exporttest::expectFixedPass<TestStdExport>(settingsText(false, L"0\v1\v"), m_first,
                                               "RUNS\r\n"
                                               "\xD0\x9F\xD0\xBE\xD0\xBB\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80-A;32.50;152.8\r\n"
                                               "Caf\xC3\xA9 \xC2\xB0;10.00;58.9\r\n"
                                               "Plain;12.00;66.0\r\nEND");
}

TEST_F(StdExportTest, EachPortGetsItsHeaderRecordsAndFooterInTurn) {
    insert({{"S1", "2026-01-10 10:00:00", 32.5}, {"S2", "2026-01-10 11:00:00", 10.0}});
    TestStdExport module;
    module.SetConfiguration(settingsText(false, L"0\v1\v", true));
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 8; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"S1", L"S2", L"Footer", L"Header", L"S1", L"S2", L"Footer"}));
    const std::string expected = "RUNS\r\nS1;32.50;152.8\r\nS2;10.00;58.9\r\nEND";
    EXPECT_TRUE(runUntil([&] { return fileText(m_first) == expected && fileText(m_second) == expected; }))
        << fileText(m_first) << "|" << fileText(m_second);
    EXPECT_TRUE(runUntil([&] { return !module.workerRunning(); }));
    module.attachView(nullptr);
}

// Rows stored after a pass go out in a later one, once, whatever their stamps: in the second of the
// last row sent, or earlier (stored late, or in the hour repeated after the autumn clock change).
TEST_F(StdExportTest, MovingWindowSendsEveryRowStoredAfterAPass) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::string stamped = storedText(*now - boost::posix_time::hours(1));
    insert({{"S1", stamped, 32.5}});
    TestStdExport module;
    Rows view;
    startMovingWindow(module, view, settingsText(true, L"0\v1\v"));
    ASSERT_TRUE(module.settings().dynamicUpdate());
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 2; }));
    // Stored in the same second as S1, after the pass that sent S1.
    insert({{"S2", stamped, 10.0}});
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 3; }));
    // A later pass finds nothing new: no row, no header again.
    module.Refresh();
    insert({{"S3", storedText(*now - boost::posix_time::minutes(30)), 12.0}});
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 4; }));
    insert({{"S4", storedText(*now - boost::posix_time::minutes(30) - boost::posix_time::seconds(1)), 12.0}});
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 5; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"S1", L"S2", L"S3", L"S4"}));
    EXPECT_TRUE(runUntil([&] {
        return fileText(m_first) ==
               "RUNS\r\nS1;32.50;152.8\r\nS2;10.00;58.9\r\nS3;12.00;66.0\r\nS4;12.00;66.0\r\n";
    })) << fileText(m_first);
    module.attachView(nullptr);
}

TEST_F(StdExportTest, AFilePortWhoseFolderIsMadeLaterGetsEveryRowThatWaited) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::filesystem::path folder = m_first.parent_path() / "Later";
    std::filesystem::remove_all(folder);
    m_first = folder / "STD1.TXT";
    insert({{"S1", storedText(*now - boost::posix_time::hours(1)), 32.5}});
    TestStdExport module;
    Rows view;
    startMovingWindow(module, view, settingsText(true, L"0\v1\v"));
    EXPECT_FALSE(module.hasPort(m_first.wstring()));
    const std::vector<std::wstring> told = module.reported();
    ASSERT_EQ(told.size(), 1u);
    // The message names the port and says why.
    EXPECT_NE(told[0].find(m_first.wstring()), std::wstring::npos) << told[0].size();
    EXPECT_NE(told[0].find(L"the folder " + folder.wstring() + L" does not exist"), std::wstring::npos);

    // Passes without the port leave their rows waiting, list each once, and do not repeat the
    // message.
    for (int pass = 1; pass <= 2; ++pass) {
        const int before = module.passes();
        module.Refresh();
        EXPECT_TRUE(runUntil([&] { return module.passes() > before; }));
        insert({{"S" + std::to_string(pass + 1), storedText(*now - boost::posix_time::minutes(31 - pass)), 10.0}});
    }
    EXPECT_EQ(module.reported().size(), 1u);
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 2; }));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"S1", L"S2"}));

    std::filesystem::create_directories(folder);
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 6; }));
    EXPECT_TRUE(module.hasPort(m_first.wstring()));
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"S1", L"S2", L"Header", L"S1", L"S2", L"S3"}));
    EXPECT_TRUE(runUntil([&] {
        return fileText(m_first) == "RUNS\r\nS1;32.50;152.8\r\nS2;10.00;58.9\r\nS3;10.00;58.9\r\n";
    })) << fileText(m_first);
    // The monitor says when the port has written them.
    EXPECT_TRUE(runUntil([&] { return module.reported().size() == 2; }));
    EXPECT_EQ(module.reported().back(),
              L"Port " + m_first.wstring() + L" is open now and has written the rows that waited for it.");
    module.attachView(nullptr);
}

// The export window, as its user sees it, with one of two ports whose folder is missing when the
// export opens and made later: the status pane says why the port cannot write and its rows are
// listed as waiting, each once, until the folder is made; then the port gets every row that waited,
// each row's line says so in place of the waiting one, and the window and the error monitor say that
// it is open and has written them.
TEST_F(StdExportTest, APortNotObtainedIsShownInTheExportWindowUntilItHasWrittenItsRows) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::filesystem::path folder = m_second.parent_path() / "Missing";
    std::filesystem::remove_all(folder);
    m_second = folder / "STD2.TXT";
    insert({{"S1", storedText(*now - boost::posix_time::minutes(40)), 32.5}});
    TestStdExport module;
    module.SetConfiguration(settingsText(true, L"0\v1\v", true));
    module.settings().setWindow(1.0);
    module.RestartExport();
    const auto pass = [&] { return passOnce(module); };

    const exporttest::ExportWindowHost host;
    ASSERT_TRUE(host.loaded());
    platform::ui::CWnd* frame = module.OpenView();
    ASSERT_NE(frame, nullptr);
    auto* table = dynamic_cast<CAnalysisTable*>(module.view());
    ASSERT_NE(table, nullptr);
    // Sample ID, port and status of each row listed, for the given port.
    const auto listed = [&](const std::filesystem::path& port) {
        std::vector<std::pair<std::wstring, std::wstring>> rows;
        for (int item = 0; item < table->GetListCtrl().GetItemCount(); ++item) {
            if (table->GetListCtrl().GetItemText(item, 1) == port.wstring())
                rows.emplace_back(table->GetListCtrl().GetItemText(item, 0),
                                  table->GetListCtrl().GetItemText(item, 2));
        }
        return rows;
    };
    const std::wstring missing = L"Unable to obtain port " + m_second.wstring() + L": the folder " +
                                 folder.wstring() + L" does not exist.";
    const std::wstring queued = L"Placed in port queue.";
    const std::wstring waiting = L"Waiting in port queue: the port cannot write yet.";
    ASSERT_TRUE(runUntil([&] { return module.passes() > 0; }));
    insert({{"S2", storedText(*now - boost::posix_time::minutes(30)), 10.0}});
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    EXPECT_TRUE(runUntil([&] { return listed(m_second).size() == 2 && module.statusText() == missing; }))
        << platform::format::wideToUtf8(module.statusText());
    EXPECT_EQ(listed(m_second),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"S1", waiting}, {L"S2", waiting}}));
    EXPECT_EQ(module.reported(), std::vector<std::wstring>{missing});
    const std::filesystem::path pictures = exporttest::artifactFolder();
    std::filesystem::create_directories(pictures);
    frame->MoveWindow(0, 0, 1100, 260);
    EXPECT_TRUE(platform::ui::saveWindowImage(*frame, (pictures / "export_port_not_obtained.png").string()));

    std::filesystem::create_directories(folder);
    ASSERT_TRUE(pass());
    const std::wstring open =
        L"Port " + m_second.wstring() + L" is open now and has written the rows that waited for it.";
    EXPECT_TRUE(runUntil([&] { return module.statusText() == open; }))
        << platform::format::wideToUtf8(module.statusText());
    EXPECT_EQ(fileText(m_second), "RUNS\r\nS1;32.50;152.8\r\nS2;10.00;58.9\r\n");
    // Each row's line says what became of it, once.
    EXPECT_EQ(listed(m_second), (std::vector<std::pair<std::wstring, std::wstring>>{
                                    {L"Header", queued}, {L"S1", queued}, {L"S2", queued}}));
    EXPECT_EQ(module.reported(), (std::vector<std::wstring>{missing, open}));
    frame->MoveWindow(0, 0, 1100, 260);
    EXPECT_TRUE(platform::ui::saveWindowImage(*frame, (pictures / "export_port_obtained.png").string()));
    frame->DestroyWindow();
}

// A row counts as exported once every port has taken it: a port that refuses rows gets them, in
// order, from a later pass, and no port gets a row twice.
TEST_F(StdExportTest, RowsAPortRefusedAreSentToItByALaterPassAndNoRowTwice) {
    insert({{"S1", minutesAgo(50), 1.0}, {"S2", minutesAgo(40), 2.0}, {"S3", minutesAgo(30), 3.0}});
    CountedPorts ports;
    StdExportOnPorts module(ports);
    Rows view;
    startMovingWindow(module, view, settingsText(true, L"0\v1\v", true));
    ASSERT_EQ(ports.ports.size(), 2u);
    CountedPorts::Port& first = ports.ports[m_first.wstring()];
    CountedPorts::Port& second = ports.ports[m_second.wstring()];
    const auto pass = [&] { return passOnce(module); };

    // The second port takes its header and one row, then refuses.
    second.takeMore(2);
    ASSERT_TRUE(pass());
    EXPECT_EQ(first.lines(), (std::vector<std::wstring>{L"RUNS", L"S1", L"S2", L"S3"}));
    EXPECT_EQ(second.lines(), (std::vector<std::wstring>{L"RUNS", L"S1"}));
    // Still refused: nothing moves on.
    ASSERT_TRUE(pass());
    EXPECT_EQ(second.lines(), (std::vector<std::wstring>{L"RUNS", L"S1"}));

    second.takeMore(-1);
    insert({{"S4", minutesAgo(20), 4.0}});
    ASSERT_TRUE(pass());
    insert({{"S5", minutesAgo(10), 5.0}});
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    const std::vector<std::wstring> all{L"RUNS", L"S1", L"S2", L"S3", L"S4", L"S5"};
    EXPECT_EQ(first.lines(), all);
    EXPECT_EQ(second.lines(), all);
    module.attachView(nullptr);
}

// Rows a port takes after it told that it cannot write are listed as waiting until it told that it
// writes, then as placed in its queue, on the same line; rows it takes then are listed as placed.
TEST_F(StdExportTest, RowsAPortTakesWhileItCannotWriteAreListedAsWaitingUntilItWrites) {
    insert({{"S1", minutesAgo(50), 1.0}});
    CountedPorts ports;
    StdExportOnPorts module(ports);
    // The key and the status of each row listed, as a list of lines shows them, and each status told.
    struct StatusRows : AnalysisClient {
        using KeyAndStatus = std::pair<std::wstring, std::wstring>;
        void RebuildTable() override {}
        void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime& time,
                     const TimeWindow& window) override {
            ListLine({}, cells, time, window);
        }
        void ListLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells, const OleDateTime&,
                      const TimeWindow&) override {
            std::erase_if(lines, [&](const auto& listed) { return !line.empty() && listed.first == line; });
            lines.emplace_back(line, of(cells));
            told.push_back(of(cells));
        }
        void RestateLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells) override {
            for (auto& [listedLine, listed] : lines)
                if (listedLine == line)
                    listed = of(cells);
            told.push_back(of(cells));
        }
        static KeyAndStatus of(const ArrayOfDataTypeInfo& cells) {
            return {std::get<std::wstring>(cells.at(0)->value), std::get<std::wstring>(cells.at(2)->value)};
        }
        std::vector<KeyAndStatus> listed() const {
            std::vector<KeyAndStatus> shown;
            for (const auto& line : lines)
                shown.push_back(line.second);
            return shown;
        }
        std::vector<std::pair<std::wstring, KeyAndStatus>> lines;
        std::vector<KeyAndStatus> told;
    } view;
    module.SetConfiguration(settingsText(true, L"0\v1\v"));
    module.settings().setWindow(1.0);
    module.attachView(&view);
    module.RestartExport();
    const std::wstring name = m_first.wstring();
    auto* told = dynamic_cast<HVXCMN::IPortOutputWatcher*>(ports.watchersOf[name]);
    ASSERT_NE(told, nullptr);
    const auto pass = [&] { return passOnce(module); };

    ASSERT_TRUE(pass());
    told->onOutputFailing(name, std::error_code(ENOENT, std::generic_category()), true);
    insert({{"S2", minutesAgo(40), 2.0}});
    ASSERT_TRUE(pass());
    told->onOutputWritten(name);
    insert({{"S3", minutesAgo(30), 3.0}});
    ASSERT_TRUE(pass());
    EXPECT_TRUE(runUntil([&] { return view.told.size() == 5; })) << view.told.size();
    const std::wstring queued = L"Placed in port queue.";
    const std::wstring waiting = L"Waiting in port queue: the port cannot write yet.";
    EXPECT_EQ(view.told,
              (std::vector<StatusRows::KeyAndStatus>{
                  {L"Header", queued}, {L"S1", queued}, {L"S2", waiting}, {L"S2", queued}, {L"S3", queued}}));
    EXPECT_EQ(view.listed(), (std::vector<StatusRows::KeyAndStatus>{
                                 {L"Header", queued}, {L"S1", queued}, {L"S2", queued}, {L"S3", queued}}));
    module.attachView(nullptr);
}

// Rows stored after the newest row, or every row, was deleted take rowids the database gave before:
// each still reaches the port once, and a row changed after it was sent is not sent again.
TEST_F(StdExportTest, RowsStoredAfterTheNewestOrEveryRowWasDeletedAreEachSentOnce) {
    insert({{"S1", minutesAgo(50), 1.0}, {"S2", minutesAgo(45), 2.0}});
    CountedPorts ports;
    StdExportOnPorts module(ports);
    Rows view;
    startMovingWindow(module, view, settingsText(true, L"0\v1\v"));
    CountedPorts::Port& port = ports.ports[m_first.wstring()];
    ASSERT_TRUE(passOnce(module));
    std::vector<std::wstring> sent{L"RUNS", L"S1", L"S2"};
    ASSERT_EQ(port.lines(), sent);
    const struct {
        const char* change;
        std::vector<Row> stored;
    } steps[] = {
        {"DELETE FROM Samples WHERE Description = 'S2'", {{"S3", minutesAgo(40), 3.0}}},
        {"UPDATE Samples SET \"Average Viscosity\" = 9 WHERE Description = 'S3'", {}},
        {"DELETE FROM Samples", {{"S4", minutesAgo(35), 4.0}}},
        {"",
         {{"S5", minutesAgo(30), 5.0},
          {"S6", minutesAgo(29), 6.0},
          {"S7", minutesAgo(28), 7.0},
          {"S8", minutesAgo(27), 8.0},
          {"S9", minutesAgo(26), 9.0}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        if (*step.change)
            TestHome::instance().open().execute(step.change);
        insert(step.stored);
        for (const Row& row : step.stored)
            sent.emplace_back(row.id.begin(), row.id.end());
        ASSERT_TRUE(passOnce(module));
        EXPECT_EQ(port.lines(), sent);
    }
    module.attachView(nullptr);
}

// An export whose TCP client port is down asks it to connect again, and again while it stays down.
TEST_F(StdExportTest, AnExportAsksItsTCPPortThatIsDownToConnectAgain) {
    TcpClientPorts ports;
    StdExportOnPorts module(ports);
    m_first = L"127.0.0.1,1982,42";
    std::wstring settings = settingsText(true, L"0\v1\v");
    const std::wstring fileType = L"\v2\t\v";
    settings.replace(settings.find(fileType), fileType.size(), L"\v4\t\v");
    Rows view;
    startMovingWindow(module, view, settings);
    ASSERT_TRUE(module.hasPort(m_first.wstring()));
    const std::vector<std::wstring> opened = ports.states(); // the settings' options as the port opened
    ASSERT_TRUE(passOnce(module));
    const auto requests = [&] { return ports.states().size() - opened.size(); };
    EXPECT_TRUE(runUntil([&] { return requests() >= 2; })) << requests();
    const std::vector<std::wstring> states = ports.states();
    for (std::size_t i = opened.size(); i < states.size(); ++i)
        EXPECT_EQ(states[i], L"********,1,1");
    module.attachView(nullptr);
}

// A port that refuses for long costs each pass the same, in time and in memory: the passes read only
// the rows stored since the last one, send them to the port that takes them, and offer the refusing
// port only the row it refused, and what the ports took ahead of it is held as one mark per port,
// not a copy per row, however long it refuses. Once it takes that row it gets every row it missed,
// in order and once, whatever their stamps.
TEST_F(StdExportTest, WhileAPortRefusesEachPassReadsOnlyTheRowsStoredSinceTheLast) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const struct {
        const char* what;
        int passes;
        int rowsAPass;
        boost::posix_time::time_duration apart;
    } cases[] = {{"a row a minute", 6, 1, boost::posix_time::minutes(1)},
                 {"a month of a row an hour, a week a pass", 4, 7 * 24, boost::posix_time::hours(1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHome::instance().recreateDatabase();
        insert({{"S1", minutesAgo(50), 1.0}, {"S2", minutesAgo(49), 2.0}, {"S3", minutesAgo(48), 3.0}});
        CountedPorts ports;
        StdExportOnPorts module(ports);
        Rows view;
        startMovingWindow(module, view, settingsText(true, L"0\v1\v", true));
        ASSERT_EQ(ports.ports.size(), 2u);
        CountedPorts::Port& first = ports.ports[m_first.wstring()];
        CountedPorts::Port& second = ports.ports[m_second.wstring()];
        const auto pass = [&] { return passOnce(module); };

        second.takeMore(2); // its header and S1
        ASSERT_TRUE(pass());
        std::vector<std::wstring> sent{L"RUNS", L"S1", L"S2", L"S3"};
        const auto firstStamp = *now - boost::posix_time::minutes(47) - c.apart * (c.passes * c.rowsAPass);
        for (int p = 0; p < c.passes; ++p) {
            std::vector<Row> rows;
            for (int i = 0; i < c.rowsAPass; ++i) {
                char id[32]; // room for any two ints
                std::snprintf(id, sizeof id, "R%d-%03d", p, i);
                rows.push_back({id, storedText(firstStamp + c.apart * (p * c.rowsAPass + i)), 1.5});
                sent.emplace_back(id, id + std::strlen(id));
            }
            insert(rows);
            const int before = module.rowsRead();
            ASSERT_TRUE(pass());
            EXPECT_EQ(module.rowsRead() - before, c.rowsAPass) << p;
            EXPECT_LE(module.takenMarks(), 2u) << p;
            EXPECT_EQ(first.lines(), sent) << p;
        }
        EXPECT_EQ(second.lines(), (std::vector<std::wstring>{L"RUNS", L"S1"}));

        second.takeMore(-1);
        ASSERT_TRUE(pass());
        ASSERT_TRUE(pass());
        EXPECT_EQ(first.lines(), sent);
        EXPECT_EQ(second.lines(), sent);
        module.attachView(nullptr);
    }
}

// Two ports, the second one's folder missing when the export opens and made after a few passes, each
// failing at random moments once it has opened and coming back, while rows are stored between the
// passes: each file gets its header and every row once, whole and in the order stored.
TEST_F(StdExportTest, PortsThatOpenLateFailAndComeBackGetEveryRowOnceWholeAndInOrder) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    // Each record in two texts, so that a port may take one and refuse the other.
    const std::wstring record = L"[ID,%s][DELAY,0];[KV,%.2f][ASCII,13][ASCII,10]";
    const auto rows = [&](int from, int to) {
        std::vector<Row> batch;
        for (int i = from; i < to; ++i) {
            char id[8];
            std::snprintf(id, sizeof id, "R%03d", i);
            batch.push_back({id, storedText(*now - boost::posix_time::minutes(50) + boost::posix_time::seconds(i)),
                             double(i % 7) + 0.25});
        }
        return batch;
    };
    // More rows than a port holds before the first pass, more after it.
    const int firstGo = int(HVXCMN::HVXFilePort::kMaxQueued) + 44;
    const int count = firstGo + 30;
    std::string expected = "RUNS\r\n";
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "R%03d;%.2f\r\n", i, double(i % 7) + 0.25);
        expected += line;
    }
    for (const unsigned seed : {98u, 4711u, 20261216u}) {
        SCOPED_TRACE(seed);
        TestHome::instance().recreateDatabase();
        m_first = freshOutputFile("STD1.TXT");
        m_second = m_first.parent_path() / ("Late" + std::to_string(seed)) / "STD2.TXT";
        insert(rows(0, firstGo));
        TestStdExport module;
        Rows view;
        // The second folder is missing from the start.
        exporttest::LateFilePort second(module.ports(), m_second, seed);
        startMovingWindow(module, view, settingsText(true, L"0\v1\v", true, L"", record));
        ASSERT_FALSE(module.hasPort(m_second.wstring()));
        FaultyFilePort first(module.ports(), m_first, seed);
        ASSERT_TRUE(first.opened());
        const auto pass = [&] { return passOnce(module); };
        ASSERT_TRUE(pass());
        first.release();
        int stored = firstGo;
        EXPECT_TRUE(exporttest::passUntilFilesHold(
            pass, {{m_first, expected}, {m_second, expected}},
            [&] { return first.talker().outputWritten() == first.talker().outputTaken() && second.written(); },
            [&] {
                second.afterPass([&] { return module.hasPort(m_second.wstring()); });
                if (stored < count) {
                    insert(rows(stored, stored + 10));
                    stored += 10;
                }
            }))
            << fileText(m_first).size() << " " << fileText(m_second);
        module.attachView(nullptr);
        module.stopWorker();
    }
}

// The file's opens and writes fail at random moments and come back, a whole pass meets a port that
// cannot write, and a record may go in two texts: the file gets every row once, whole, in the order
// stored.
TEST_F(StdExportTest, EveryRowReachesAFileThatFailsAtRandomOnceWholeAndInOrder) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    // Each record in two texts, so that a port may take one and refuse the other.
    const std::wstring record = L"[ID,%s][DELAY,0];[KV,%.2f][ASCII,13][ASCII,10]";
    // More rows than the port holds, stored in two goes.
    const auto rows = [&](int from, int to) {
        std::vector<Row> batch;
        for (int i = from; i < to; ++i) {
            char id[8];
            std::snprintf(id, sizeof id, "R%03d", i);
            batch.push_back({id, storedText(*now - boost::posix_time::minutes(50) + boost::posix_time::seconds(i)),
                             double(i % 7) + 0.25});
        }
        return batch;
    };
    const int firstGo = int(HVXCMN::HVXFilePort::kMaxQueued) + 44;
    const int count = firstGo + 20;
    insert(rows(0, firstGo));

    TestStdExport module;
    Rows view;
    startMovingWindow(module, view, settingsText(true, L"0\v1\v", false, L"", record));
    // The export's port: the plan is put in before anything is sent.
    FaultyFilePort port(module.ports(), m_first, 1216);
    ASSERT_TRUE(port.opened());
    ASSERT_TRUE(module.hasPort(m_first.wstring()));
    const auto pass = [&] { return passOnce(module); };
    ASSERT_TRUE(pass());
    port.release();
    insert(rows(firstGo, count));

    std::string expected = "RUNS\r\n";
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "R%03d;%.2f\r\n", i, double(i % 7) + 0.25);
        expected += line;
    }
    // Each pass sends what the port has not taken; a fault lasts a few tries, so passes get on.
    EXPECT_TRUE(port.passUntilFileHolds(pass, expected)) << fileText(m_first);
    module.attachView(nullptr);
    module.stopWorker();
}

// A full disk under the export's file: the export window's status pane and the error monitor say
// why, once, however many passes meet it, a refused row is listed once, and both say when the port
// writes again; the refused row's line then says it was placed in the port's queue.
TEST_F(StdExportTest, AFileThatCannotBeWrittenIsShownOnceInTheWindowAndTheMonitorUntilItIsWrittenAgain) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    insert({{"S1", storedText(*now - boost::posix_time::minutes(30)), 32.5}});
    TestStdExport module;
    module.SetConfiguration(settingsText(true, L"0\v1\v"));
    module.settings().setWindow(1.0);
    module.RestartExport();
    CDummyWatcher ours;
    HVXCMN::IPortTalker* talker = module.ports().openPort(m_first.wstring(), HVXCMN::HVXPortFile, ours, 0);
    ASSERT_NE(talker, nullptr);
    ASSERT_TRUE(module.hasPort(m_first.wstring()));
    auto& port = dynamic_cast<HVXCMN::HVXFilePort&>(*talker);
    port.setRetryInterval(std::chrono::milliseconds(5));
    // The disk fills once the first pass has handed over the header and S1.
    std::promise<void> firstPassDone;
    const std::shared_future<void> filled = firstPassDone.get_future().share();
    const auto full = std::make_shared<std::atomic<bool>>(true);
    port.setFaultHook([filled, full](bool opening) {
        filled.wait();
        return !opening && *full ? ENOSPC : 0;
    });
    const AtScopeEnd unhook([&] { port.setFaultHook({}); });
    const auto pass = [&] { return passOnce(module); };

    platform::ui::CWinApp application;
    auto* mainFrame = new platform::ui::CMDIFrameWnd(); // frames delete themselves
    ASSERT_TRUE(mainFrame->LoadFrame(0));
    application.m_pMainWnd = mainFrame;
    CAnalysisTable::setCloseAnalysis([](Analysis*) {});
    platform::ui::CWnd* frame = module.OpenView();
    ASSERT_NE(frame, nullptr);
    auto* table = dynamic_cast<CAnalysisTable*>(module.view());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(runUntil([&] { return module.passes() > 0; }));
    firstPassDone.set_value();
    const std::wstring cannot =
        L"Port " + m_first.wstring() + L" cannot write: the disk is full. The rows wait until it can.";
    EXPECT_TRUE(runUntil([&] { return module.statusText() == cannot; }))
        << platform::format::wideToUtf8(module.statusText());
    insert({{"S2", storedText(*now - boost::posix_time::minutes(20)), 10.0}});
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    EXPECT_EQ(module.statusText(), cannot) << "shown over the passes' own texts";
    EXPECT_EQ(module.reported(), std::vector<std::wstring>{cannot});
    // Header and S1 were taken, S2 is refused: listed once, not at every pass.
    EXPECT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 3; }));
    const auto refusals = [&] {
        int listed = 0;
        for (int item = 0; item < table->GetListCtrl().GetItemCount(); ++item)
            listed += table->GetListCtrl().GetItemText(item, 2) == L"Unable to send." ? 1 : 0;
        return listed;
    };
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(fileText(m_first), "");

    *full = false;
    const std::wstring again = L"Port " + m_first.wstring() + L" writes again.";
    EXPECT_TRUE(runUntil([&] { return module.statusText() == again; }))
        << platform::format::wideToUtf8(module.statusText());
    EXPECT_EQ(module.reported(), (std::vector<std::wstring>{cannot, again}));
    ASSERT_TRUE(pass());
    EXPECT_TRUE(runUntil([&] { return fileText(m_first) == "RUNS\r\nS1;32.50;152.8\r\nS2;10.00;58.9\r\n"; }))
        << fileText(m_first);
    EXPECT_TRUE(runUntil([&] {
        return table->GetListCtrl().GetItemCount() == 3 && table->GetListCtrl().GetItemText(2, 0) == L"S2" &&
               table->GetListCtrl().GetItemText(2, 2) == L"Placed in port queue." &&
               module.statusText() == L"Idle";
    })) << platform::format::wideToUtf8(module.statusText());
    EXPECT_EQ(refusals(), 0);
    EXPECT_EQ(module.reported().size(), 2u);
    frame->DestroyWindow();
    application.m_pMainWnd = nullptr;
    mainFrame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CAnalysisTable::setCloseAnalysis({});
    module.ports().removePortWatcher(m_first.wstring(), ours);
}

// A row counts as exported, and the window starts after it, only once the port has written it;
// meanwhile it is not sent again and rows stored later still go out.
TEST_F(StdExportTest, ARowCountsAsExportedOnlyOnceThePortHasWrittenIt) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const auto stamped = [&](int minutes) { return *now - boost::posix_time::minutes(minutes); };
    insert({{"S1", storedText(stamped(40)), 1.0}});
    CountedPorts ports;
    StdExportOnPorts module(ports);
    Rows view;
    startMovingWindow(module, view, settingsText(true, L"0\v1\v"));
    ASSERT_EQ(ports.ports.size(), 1u);
    CountedPorts::Port& port = ports.ports[m_first.wstring()];
    port.holdWrites(true);
    const std::wstring start = module.settings().start;
    const auto pass = [&] { return passOnce(module); };

    ASSERT_TRUE(pass());
    insert({{"S2", storedText(stamped(30)), 2.0}});
    ASSERT_TRUE(pass());
    EXPECT_EQ(port.lines(), (std::vector<std::wstring>{L"RUNS", L"S1", L"S2"}));
    EXPECT_EQ(module.settings().start, start) << "nothing is written yet";

    port.holdWrites(false);
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    EXPECT_EQ(port.lines(), (std::vector<std::wstring>{L"RUNS", L"S1", L"S2"}));
    std::wstring afterS2;
    SetFilterTimeText(afterS2, OleDateTime::fromPtime(stamped(30)));
    EXPECT_EQ(module.settings().start, afterS2);
    module.attachView(nullptr);
}

// What a port has not written when the export closes is lost with the port, and a moving window
// opened again starts anew: closing asks first, the default keeping the window open, while a port has
// not written rows it took or the rest of a record waits for it; with everything out it asks nothing.
TEST_F(StdExportTest, ClosingWhileAPortHoldsRowsItHasNotWrittenAsksFirst) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const auto stamped = [&](int minutes) { return storedText(*now - boost::posix_time::minutes(minutes)); };
    insert({{"S1", stamped(40), 1.0}});
    CountedPorts ports;
    StdExportOnPorts module(ports);
    // Each record in two texts, so that the port may take one and refuse the other.
    module.SetConfiguration(settingsText(true, L"0\v1\v", false, L"", L"[ID,%s][DELAY,0];[KV,%.2f][ASCII,13][ASCII,10]"));
    module.settings().setWindow(1.0);
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    ASSERT_EQ(ports.ports.size(), 1u);
    CountedPorts::Port& port = ports.ports[m_first.wstring()];
    const auto pass = [&] { return passOnce(module); };
    std::vector<std::wstring> asked;
    platform::ui::ScopedModalHook hook([&](platform::ui::ModalRequest& request) {
        asked.push_back(request.text);
        // Not the footer, and not close.
        return int(platform::ui::IDNO);
    });
    const std::wstring footer = L"Footer output is defined for \"Sample runs\".\nDo you wish to send the footer?";
    const std::wstring sending = L"\"Sample runs\" is currently sending data. Some data may not be sent if you close "
                                 L"now.\nAre you sure you want to close \"Sample runs\"?";
    struct Case {
        const char* what;
        bool holding;
        int take; // texts the port takes more (-1 every one)
        bool asks;
    } const cases[] = {
        {"rows taken, not written", true, -1, true},
        {"the rest of a record waits", false, 1, true},
        {"everything out", false, -1, false},
    };
    for (const Case& c : cases) {
        port.holdWrites(c.holding);
        port.takeMore(c.take);
        insert({{c.what, stamped(30), 2.0}});
        ASSERT_TRUE(pass()) << c.what;
        asked.clear();
        EXPECT_EQ(module.QueryClose(), c.asks) << c.what;
        EXPECT_EQ(asked, c.asks ? (std::vector<std::wstring>{footer, sending}) : std::vector<std::wstring>{footer})
            << c.what;
    }
    module.attachView(nullptr);
}

TEST_F(StdExportTest, AWindowWithMoreRowsThanOneStatementReadsExportsThemAll) {
    std::vector<Row> rows;
    // Two whole pages and a part of a third, of a page small enough to fill.
    constexpr int kPage = 4;
    const int count = 2 * kPage + 2;
    for (int i = 0; i < count; ++i)
        rows.push_back({"R" + std::to_string(i), "2026-01-10 10:00:00", 1.5});
    insert(rows);
    TestStdExport module;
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

TEST(StdSamplesQueryTest, TheFlagsAddTheirConditionsAndSelectionsAreBound) {
    struct Case {
        bool unsuccessful, invalid;
        bool viscosityCondition, validCondition;
    } const cases[] = {{false, false, true, true}, {true, true, false, false}, {true, false, false, true}};
    for (const auto& c : cases) {
        CSampleExportConfig settings;
        settings.outputUnsuccessfulSamples = c.unsuccessful;
        settings.outputInvalidSamples = c.invalid;
        const auto query = StdSamplesQuery(settings, TimeWindowTerms(settings.start, settings.end));
        EXPECT_EQ(query.sql.find("\"Average Viscosity\" <> 0") != std::string::npos, c.viscosityCondition);
        EXPECT_EQ(query.sql.find("Valid <> 0") != std::string::npos, c.validCondition);
    }
    CSampleExportConfig settings;
    settings.instruments = L"'A'' OR 1=1 --','B'";
    const auto query = StdSamplesQuery(settings, TimeWindowTerms(settings.start, settings.end));
    EXPECT_EQ(query.sql.find("OR 1=1"), std::string::npos);
    EXPECT_EQ(query.values.size(), 4u); // the window's two bounds and the two items
}
