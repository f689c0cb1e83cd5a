// Sample rows the database refuses for now (its disk full) wait and are stored later, in order and
// once, also after the program was killed while they waited.
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using archivetest::ChildProcess;
using archivetest::TestHome;
namespace db = platform::database;
using namespace std::chrono_literals;

// samples_disk_full(): fails as a full disk does while g_samplesDiskFull is set, NULL otherwise. Every connection
// the process opens from the first use on has it: the trigger that calls it lives in the file.
std::atomic<bool> g_samplesDiskFull{false};

void samplesDiskFull(sqlite3_context* context, int, sqlite3_value**) {
    if (g_samplesDiskFull)
        sqlite3_result_error_code(context, SQLITE_FULL);
    else
        sqlite3_result_null(context);
}

int addSamplesDiskFull(sqlite3* connection, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(connection, "samples_disk_full", 0, SQLITE_UTF8, nullptr, samplesDiskFull, nullptr, nullptr);
}

void registerDiskFull() {
    static const bool registered = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addSamplesDiskFull));
        return true;
    }();
    (void)registered;
}

std::filesystem::path waitingFile() {
    return TestHome::instance().databaseFile().string() + ".waiting";
}

Sample numberedSample(int i) {
    Sample sample;
    sample.description = L"Waiting " + std::to_wstring(i);
    // Texts with the characters the file marks, and numbers that only an exact copy gives back.
    sample.spareString1 = L"tab\there, line\nbreak, back\\slash, \u00e9\u0436 " + std::to_wstring(i);
    sample.density = 0.1 + i / 3.0;
    sample.instrumentType = L"TLX-42";
    sample.instrument = L"Bath \"2\"";
    sample.tray = L"Tube 'A'";
    sample.trayPosition = 1;
    sample.cup = std::int16_t(i + 1);
    sample.averageViscosity = 3.001 + i;
    sample.constants[0] = 0.0101 * (i + 1);
    return sample;
}

// The descriptions of the stored rows, in the order they were stored.
std::vector<std::wstring> storedDescriptions() {
    auto connection = TestHome::instance().open();
    db::Statement rows(connection, "SELECT Description FROM Samples ORDER BY rowid");
    std::vector<std::wstring> descriptions;
    while (rows.step())
        descriptions.push_back(rows.columnWideText(0));
    return descriptions;
}

std::size_t linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

bool contains(const std::vector<std::wstring>& texts, const std::wstring& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::wstring& text) { return text.find(part) != std::wstring::npos; });
}

class SampleWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerDiskFull();
        g_samplesDiskFull = false;
        std::filesystem::remove(waitingFile());
        TestHome::instance().recreateDatabase();
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TRIGGER DiskFull BEFORE INSERT ON Samples BEGIN SELECT samples_disk_full(); END;");
    }
    void TearDown() override {
        g_samplesDiskFull = false;
        std::filesystem::remove(waitingFile());
    }
};

TEST_F(SampleWaitTest, RowsRefusedOnAFullDiskWaitAndAreStoredInOrderOnceTheDiskHasRoom) {
    archivetest::ReportedErrors reported;
    g_samplesDiskFull = true;
    std::vector<Sample> samples;
    for (int i = 0; i < 2; ++i) {
        samples.push_back(numberedSample(i));
        EXPECT_EQ(GetSampleArchive()->storeSample(&samples.back()), SampleArchive::kWaiting);
        EXPECT_EQ(GetSampleArchive()->whyItWaits(samples.back().sampleGuid),
                  L"waits to be stored: the disk of the database is full");
    }
    EXPECT_TRUE(storedDescriptions().empty());
    // Said at once, with the sample, its viscosity and the cause.
    const std::vector<std::wstring> atOnce = reported.reasons();
    ASSERT_EQ(atOnce.size(), 2u);
    EXPECT_EQ(atOnce[0], L"The result of sample \"Waiting 0\" (KV 3.001) waits to be stored: the disk of the "
                         L"database is full. It is kept and stored as soon as the database takes rows again.");
    EXPECT_TRUE(contains(atOnce, L"\"Waiting 1\" (KV 4.001) waits to be stored"));
    // Kept where a restart finds them, as the other files of the data folder are.
    ASSERT_TRUE(std::filesystem::exists(waitingFile()));
    EXPECT_EQ(linesOf(waitingFile()), 2u);
    struct stat status {};
    ASSERT_EQ(::stat(waitingFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    g_samplesDiskFull = false;
    // Nothing else is stored: the retry stores them by itself, and says so.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!contains(reported.reasons(), L"\"Waiting 1\" (KV 4.001), waiting since ")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    for (const Sample& sample : samples)
        EXPECT_TRUE(GetSampleArchive()->whyItWaits(sample.sampleGuid).empty());
    EXPECT_FALSE(std::filesystem::exists(waitingFile()));
    const std::vector<std::wstring> all = reported.reasons();
    EXPECT_TRUE(contains(all, L"\"Waiting 0\" (KV 3.001), waiting since "));
    EXPECT_TRUE(contains(all, L"\"Waiting 1\" (KV 4.001), waiting since "));
    EXPECT_TRUE(contains(all, L", is now stored."));

    Sample after = numberedSample(2);
    EXPECT_EQ(GetSampleArchive()->storeSample(&after), SampleArchive::kStored);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1", L"Waiting 2"}));
}

TEST_F(SampleWaitTest, ARowStoredWhileOthersWaitGoesBehindThem) {
    g_samplesDiskFull = true;
    Sample first = numberedSample(0);
    ASSERT_EQ(GetSampleArchive()->storeSample(&first), SampleArchive::kWaiting);
    g_samplesDiskFull = false;
    // The disk has room again before the retry came: the waiting row goes first.
    Sample second = numberedSample(1);
    EXPECT_EQ(GetSampleArchive()->storeSample(&second), SampleArchive::kStored);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    EXPECT_FALSE(std::filesystem::exists(waitingFile()));
}

TEST_F(SampleWaitTest, RowsLeftWaitingByAKilledProgramAreStoredOnceAtTheNextStart) {
    {
        ChildProcess killed({"wait-on-full-disk", "{fd}"}, true);
        ASSERT_EQ(killed.readLine(std::chrono::steady_clock::now() + 60s), std::optional<std::string>("waiting"));
        killed.killNow();
        killed.wait();
    }
    EXPECT_TRUE(storedDescriptions().empty());
    ASSERT_EQ(linesOf(waitingFile()), 2u);
    std::string kept;
    {
        std::ifstream in(waitingFile(), std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A line cut short by the kill is left out.
    {
        std::ofstream out(waitingFile(), std::ios::binary | std::ios::app);
        out << kept.substr(0, kept.size() / 4);
    }

    ChildProcess started({"start-and-end"});
    ASSERT_EQ(started.wait(), 0);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    EXPECT_FALSE(std::filesystem::exists(waitingFile()));
    {
        auto connection = TestHome::instance().open();
        db::Statement rows(connection,
                           "SELECT \"Spare String 1\", Density, \"Average Viscosity\", \"Constant 1\", Cup, "
                           "Instrument FROM Samples ORDER BY rowid");
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(rows.step());
            const Sample expected = numberedSample(i);
            EXPECT_EQ(rows.columnWideText(0), expected.spareString1);
            EXPECT_EQ(rows.columnDouble(1), expected.density);
            EXPECT_EQ(rows.columnDouble(2), expected.averageViscosity);
            EXPECT_EQ(rows.columnDouble(3), expected.constants[0]);
            EXPECT_EQ(rows.columnInt64(4), expected.cup);
            EXPECT_EQ(rows.columnWideText(5), expected.instrument);
        }
    }

    // Killed after the rows were stored but before the file went: the next start stores them once.
    {
        std::ofstream out(waitingFile(), std::ios::binary);
        out << kept;
    }
    ChildProcess again({"start-and-end"});
    ASSERT_EQ(again.wait(), 0);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    EXPECT_FALSE(std::filesystem::exists(waitingFile()));
}

int sampleWaitChild(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    registerDiskFull();
    TestHome::instance();
    if (mode == "wait-on-full-disk" && argc > 3) {
        g_samplesDiskFull = true;
        for (int i = 0; i < 2; ++i) {
            Sample sample = numberedSample(i);
            if (GetSampleArchive()->storeSample(&sample) != SampleArchive::kWaiting)
                return 2;
        }
        archivetest::writeLine(std::atoi(argv[3]), "waiting");
        for (;;)
            std::this_thread::sleep_for(1s); // until killed
    }
    if (mode == "start-and-end")
        return 0; // the rows left in the file are stored once the thread has started, or as it ends
    return 64;
}

const archivetest::ChildMode kSampleWaitModes({"wait-on-full-disk", "start-and-end"}, sampleWaitChild);

} // namespace
