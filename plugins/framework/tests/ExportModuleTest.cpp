// The framework driven as a plug-in drives it: a small export module reads a fixture database,
// sends each row laid out by its port's template to a file port and hands the rows to a view.

#include "plugins/framework/CASCIIPortOutput.h"
#include "plugins/framework/SampleFilters.h"

#include "FrameworkTestSupport.h"

#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/ui/ModalHook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <map>

namespace db = platform::database;
namespace ui = platform::ui;
using frameworktest::runUntil;

namespace {

// What FilePortProblem says for path when asked from a thread that has given up the capabilities
// with which the superuser reads and writes any file (capabilities belong to a thread), so that
// folder permissions hold for root too. dropped tells whether giving them up worked.
std::wstring ProblemWithoutOverride(const std::wstring& path, bool& dropped) {
    std::wstring reason;
    dropped = false;
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        for (const unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            data[capability / 32].effective &= ~(1u << (capability % 32));
            data[capability / 32].permitted &= ~(1u << (capability % 32));
        }
        dropped = ::syscall(SYS_capset, &header, data) == 0;
        reason = FilePortProblem(path);
    }).join();
    return reason;
}

class ExportFields : public TemplateFields {
public:
    std::optional<FieldValue> fieldValue(const std::wstring& tag) override {
        const auto found = values.find(tag);
        return found == values.end() ? std::nullopt : std::optional<FieldValue>(found->second);
    }
    std::map<std::wstring, FieldValue> values;
};

// An export of the samples in the time window and of the chosen instruments: one row per sample
// and port.
class TestExport : public CASCIIPortOutput {
public:
    explicit TestExport(std::filesystem::path database)
        : CASCIIPortOutput(L"Test Export", L"Daily", nullptr), m_database(std::move(database)) {}
    ~TestExport() override { stopWorker(); }

    using CASCIIPortOutput::TakeFooterRequest;

    std::vector<std::wstring> errors;
    std::atomic<int> updates{0};
    // Called by each update as it begins, on the worker with the settings lock held.
    std::function<void()> duringUpdate;

protected:
    bool UpdateExport() override {
        ++updates;
        if (duringUpdate)
            duringUpdate();
        PostStatus(kReadingText);
        const CPortOutputConfig& config = settings();
        db::BoundQuery query{"SELECT Description FROM Samples WHERE Timestamp >= ? AND Timestamp <= ?",
                             {StoredTimeText(config.start).value_or(""), StoredTimeText(config.end).value_or("")}};
        AppendCondition(query, BuildLikeTerms("Instrument", config.instruments));
        query.sql += " ORDER BY Timestamp;";
        db::Connection connection(m_database);
        db::Statement select(connection, query);
        ExportFields fields;
        while (select.step()) {
            const std::wstring id = select.columnWideText(0);
            fields.values[L"ID"] = id;
            for (const auto& [name, talker] : OpenedPorts()) {
                const CPortStateAndOutputFormat* port = config.ports.find(name);
                const int sent = SendRecord(ExpandTemplate(port->recordTemplate, fields, port->useUSLocale), *talker);
                if (sent < 0)
                    return false;
                PostRow(MakeRow({id, name, text(sent ? kQueuedText : kUnableToSendText)}, OleDateTime::now()));
            }
        }
        PostStatus(kIdleText);
        return true;
    }
    bool RunConfigurationSheet(CPortOutputConfig&) override { return false; }
    void ReportError(const std::wstring& reason) override { errors.push_back(reason); }

private:
    std::filesystem::path m_database;
};

class Rows : public AnalysisClient {
public:
    void RebuildTable() override { ++rebuilds; }
    void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime&, const TimeWindow&) override {
        ids.push_back(std::get<std::wstring>(cells.at(0)->value));
    }
    int rebuilds = 0;
    std::vector<std::wstring> ids;
};

class ExportModuleTest : public frameworktest::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        m_database = m_home / "samples.mdb";
        db::Connection connection(m_database, db::Connection::OpenMode::ReadWriteCreate);
        db::applySchemaFile(connection, ORVANTA_SCHEMA_FILE);
        const struct {
            const char* id;
            const char* instrument;
            const char* time;
        } rows[] = {{"S1", "TLX62-A", "2026-01-02 10:00:00"},
                    {"S[2]", "TLX62-B", "2026-01-02 11:00:00"},
                    {"S3", "MiniLX", "2026-01-02 12:00:00"},
                    {"S4", "TLX62-A", "2026-02-01 12:00:00"}};
        for (const auto& row : rows) {
            db::Statement insert(connection, "INSERT INTO Samples (s_GUID, Description, Instrument, Timestamp) VALUES (hex(randomblob(16)), ?, ?, ?)");
            insert.bindAll({std::string(row.id), std::string(row.instrument), std::string(row.time)});
            insert.step();
        }
        m_output = m_home / "Out" / "Results.TXT";
        std::filesystem::create_directories(m_output.parent_path());
    }

    // A fixed range in January, the TLX instruments, one file port.
    std::wstring settingsText(const std::wstring& footer = L"", bool dynamic = false) const {
        const std::wstring file = m_output.wstring();
        return L"1\t\v" + file + L"\t\v9600,n,8,1,0\t\v2\t\v\t\vID=[ID,%s][DELAY, 10][ASCII,13][ASCII,10]\t\v" +
               footer + L"\t\v'TLX*'\v\v\v\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0.041666666666667\v" +
               (dynamic ? L"1" : L"0") + L"\v1\v";
    }

    std::filesystem::path m_database;
    std::filesystem::path m_output;
};

TEST_F(ExportModuleTest, ARefreshSendsTheTemplatedRecordsOfTheFixtureToAFilePort) {
    TestExport module(m_database);
    const std::wstring settings = settingsText();
    module.SetConfiguration(settings);
    EXPECT_EQ(module.GetConfiguration(), settings);

    // Without a view a refresh does nothing.
    module.Refresh();
    EXPECT_FALSE(module.workerRunning());

    Rows view;
    module.attachView(&view);
    module.RestartExport();
    EXPECT_TRUE(module.errors.empty()) << module.errors.size();
    ASSERT_TRUE(module.hasPort(m_output.wstring()));
    EXPECT_EQ(view.rebuilds, 1);
    module.Refresh();

    // The bracket of a sample ID is sent as it is; only the template's DELAY pauses.
    const std::string expected = "ID=S1\r\nID=S[2]\r\n";
    EXPECT_TRUE(runUntil([&] { return frameworktest::fileText(m_output) == expected; }))
        << frameworktest::fileText(m_output);
    EXPECT_TRUE(runUntil([&] { return view.ids.size() == 2; }));
    EXPECT_EQ(view.ids, (std::vector<std::wstring>{L"S1", L"S[2]"}));
    // A fixed range makes one update per refresh.
    EXPECT_TRUE(runUntil([&] { return !module.workerRunning(); }));
    EXPECT_EQ(module.updates, 1);
    module.attachView(nullptr);
}

// The user's refresh while a fixed range's pass runs waits for the settings lock the pass holds, and
// comes as the worker is about to end: it is a pass of its own, never dropped. Asked from within the
// pass, it is there before the worker ends, as a refresh whose thread is quicker than the worker is.
TEST_F(ExportModuleTest, ARefreshAskedForWhileAFixedPassRunsIsAPassOfItsOwn) {
    TestExport module(m_database);
    module.SetConfiguration(settingsText());
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    ASSERT_TRUE(module.hasPort(m_output.wstring()));
    module.duringUpdate = [&] {
        if (module.updates == 1)
            module.Refresh();
    };
    module.Refresh();
    EXPECT_TRUE(runUntil([&] { return module.updates == 2 && !module.workerRunning(); })) << module.updates;
    EXPECT_TRUE(runUntil([&] { return view.ids.size() == 4; })) << view.ids.size();
    const std::string expected = "ID=S1\r\nID=S[2]\r\nID=S1\r\nID=S[2]\r\n";
    EXPECT_TRUE(runUntil([&] { return frameworktest::fileText(m_output) == expected; }))
        << frameworktest::fileText(m_output);
    module.attachView(nullptr);
}

TEST_F(ExportModuleTest, AFilePortThatCannotBeHadSaysWhy) {
    const std::filesystem::path out = m_output.parent_path();
    std::filesystem::create_directories(out / "Folder.TXT");
    { std::ofstream(out / "Plain"); }
    std::filesystem::create_directories(out / "Locked");
    std::filesystem::permissions(out / "Locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const struct {
        std::filesystem::path file;
        std::wstring reason;
    } cases[] = {
        {out / "Missing" / "R.TXT", L"the folder " + (out / "Missing").wstring() + L" does not exist."},
        {out / "Plain" / "R.TXT", L"the folder " + (out / "Plain").wstring() + L" does not exist."},
        {out / "Folder.TXT", L"it is a folder, a link, a pipe or a device, not a regular file."},
        {out / "Locked" / "R.TXT", L"there is no permission to write to " + (out / "Locked").wstring() + L"."},
        {out / "R.TXT", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        bool dropped = false;
        EXPECT_EQ(ProblemWithoutOverride(c.file.wstring(), dropped), c.reason);
        EXPECT_TRUE(dropped);
    }
    std::filesystem::permissions(out / "Locked", std::filesystem::perms::owner_all);
}

TEST_F(ExportModuleTest, StoredPortsThatCannotBeUsedAreReportedAndSkipped) {
    TestExport module(m_database);
    // A second port, of an unknown type.
    const std::wstring settings = L"1\t1\t\v" + m_output.wstring() + L"\tCOM9\t\v9600,n,8,1,0\tx\t\v2\t77\t\v\tH\t\v"
                                  L"ID\tT\t\v\tF\t\v\v\v\v\v\v\v0.041666666666667\v0\v1\v";
    module.SetConfiguration(settings);
    ASSERT_EQ(module.errors.size(), 1u);
    EXPECT_NE(module.errors[0].find(L"COM9"), std::wstring::npos);
    EXPECT_EQ(module.settings().ports.size(), 1u);
}

TEST_F(ExportModuleTest, TheFooterQuestionIsAskedWithoutHoldingTheStateLock) {
    TestExport module(m_database);
    module.SetConfiguration(settingsText(L"END", true));
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    ASSERT_TRUE(module.hasPort(m_output.wstring()));

    int questions = 0;
    bool stateLockFree = false;
    std::future<bool> other; // joined after the question, whatever happened
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        ++questions;
        // The worker takes the state lock in every pass; it must not wait for the user.
        other = std::async(std::launch::async, [&] { return module.TakeFooterRequest(); });
        stateLockFree = other.wait_for(frameworktest::kDeadline) == std::future_status::ready;
        EXPECT_NE(request.text.find(L"Daily"), std::wstring::npos);
        return int(ui::IDYES);
    });
    EXPECT_TRUE(module.QueryClose()); // stays open to send the footer
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(stateLockFree);
    EXPECT_TRUE(module.TakeFooterRequest());
    module.attachView(nullptr);
}

} // namespace
