#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Resources.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

namespace {

using archivetest::ChildProcess;
using archivetest::TestHome;
namespace db = platform::database;

using namespace std::chrono_literals;

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end()); // GUID text is ASCII
}

// A child stores samples in a loop and is killed at a random moment, ten times over. Every store
// it saw succeed is in the file afterwards, and the file is sound.
TEST(ArchiveReliabilityTest, StoresThatReturnedSurviveTheProcessBeingKilled) {
    TestHome::instance().recreateDatabase();
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> acknowledged;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ChildProcess child({"store-samples", "{fd}"}, true);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        // Killed right after the n-th acknowledgement, while the next store is somewhere in flight.
        const int killAfter = std::uniform_int_distribution<int>(1, 30)(random);
        int seen = 0;
        while (seen < killAfter) {
            const auto line = child.readLine(deadline);
            ASSERT_TRUE(line) << "the child stopped acknowledging";
            acknowledged.push_back(*line);
            ++seen;
        }
        child.killNow();
        EXPECT_EQ(child.wait(), 128 + SIGKILL);
        while (const auto line = child.readLine(deadline)) // written before the kill
            acknowledged.push_back(*line);
    }

    auto connection = TestHome::instance().open();
    db::Statement check(connection, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.columnText(0), "ok");

    db::Statement find(connection, "SELECT COUNT(*) FROM Samples WHERE s_GUID = ?");
    for (const std::string& guid : acknowledged) {
        find.reset();
        find.bindText(1, guid);
        ASSERT_TRUE(find.step());
        EXPECT_EQ(find.columnInt64(0), 1) << guid << " was acknowledged but is missing";
    }
    EXPECT_GE(archivetest::countRows(connection, "SELECT COUNT(*) FROM Samples"),
              static_cast<std::int64_t>(acknowledged.size()));
}

class AllSamples final : public SampleArchiveFilter {
public:
    bool Accept(Sample) override { return true; }
    db::BoundQuery GetSql() override { return {"SELECT * FROM Samples", {}}; }
};

// Four threads store and read at once. Every request is answered, and a reader never sees a row
// half written: each stored row has all its constants equal.
TEST(ArchiveReliabilityTest, RequestsFromFourThreadsAreAllAnsweredOneAtATime) {
    TestHome::instance().recreateDatabase();
    constexpr int kThreads = 4;
    constexpr int kStoresPerThread = 25;
    std::atomic<int> failures{0};
    std::atomic<int> tornRows{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < kStoresPerThread; ++i) {
                    Sample sample;
                    sample.constants.fill(t * 1000 + i);
                    sample.description = L"thread " + std::to_wstring(t);
                    GetSampleArchive()->storeSample(&sample);
                    ArrayOfSamples out;
                    AllSamples all;
                    GetSampleArchive()->retrieveSamples(&out, &all);
                    for (const auto& row : out) {
                        for (double c : row->constants)
                            if (c != row->constants[0])
                                ++tornRows;
                    }
                }
            } catch (const ArchiveException&) {
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(tornRows.load(), 0);
    auto connection = TestHome::instance().open();
    EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(*) FROM Samples"), kThreads * kStoresPerThread);
}

// The child's loop: store, then acknowledge the stored GUID, until killed.
int childMain(int argc, char** argv) {
    TestHome::instance();
    if (argc < 4 || std::strcmp(argv[2], "store-samples") != 0)
        return 64;
    const int fd = std::atoi(argv[3]);
    for (int i = 0;; ++i) {
        Sample sample;
        sample.description = L"sample " + std::to_wstring(i);
        sample.constants.fill(i);
        GetSampleArchive()->storeSample(&sample); // throws on failure, which ends the child
        archivetest::writeLine(fd, narrow(sample.sampleGuid.toString()));
    }
}

const archivetest::ChildMode kStoreSamples({"store-samples"}, childMain);

} // namespace
