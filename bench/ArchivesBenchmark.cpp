// Throughput of the archives on a fresh samples.mdb: samples stored per second through the sample
// archive, the time to read them back, and how long a request sent to an idle database thread
// takes to be answered.

#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/InterimSampleStore.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "platform/database/Schema.h"
#include "platform/system/Registry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Query final : public SampleArchiveFilter {
public:
    explicit Query(platform::database::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};

} // namespace

int main() {
    constexpr int kSamples = 10'000;
    constexpr int kIdleRequests = 1'000;

    std::string pattern = (std::filesystem::temp_directory_path() / "bench_archives.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path folder = pattern;
    setenv("ORVANTA_HOME", (folder / "home").c_str(), 1);
    std::filesystem::create_directories(folder / "db");
    platform::database::createDatabase(folder / "db" / "samples.mdb");
    platform::registry::writeString(platform::registry::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0",
                                    L"Archive Directory", (folder / "db").wstring() + L"/");
    GetArchiveManager()->startDatabaseThread();

    // Stores, one request each, as the instruments make them.
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kSamples; ++i) {
        Sample sample;
        sample.description = L"Sample " + std::to_wstring(i);
        sample.instrument = L"Bench";
        sample.constants.fill(i);
        sample.data.fill(i * 0.5);
        GetSampleArchive()->storeSample(&sample);
    }
    const double storeMs = millisecondsSince(start);
    std::printf("store: %d samples in %.0f ms, %.0f stores/s\n", kSamples, storeMs, kSamples * 1000.0 / storeMs);

    start = Clock::now();
    ArrayOfSamples all;
    Query everything({"SELECT * FROM Samples ORDER BY Description", {}});
    GetSampleArchive()->retrieveSamples(&all, &everything);
    std::printf("retrieve: %d samples in %.0f ms\n", all.GetSize(), millisecondsSince(start));

    start = Clock::now();
    std::vector<std::shared_ptr<APPCORE::InterimSample>> interim;
    InterimRetrieveSamples(interim, {"SELECT * FROM Samples WHERE Instrument = ?", {std::wstring(L"Bench")}});
    std::printf("interim retrieve: %zu samples in %.0f ms\n", interim.size(), millisecondsSince(start));

    // Each request opens and closes its own connection: that is most of an idle answer.
    std::vector<double> answers;
    Query nothing({"SELECT * FROM Samples WHERE Cup = ?", {std::int64_t{-1}}});
    for (int i = 0; i < kIdleRequests; ++i) {
        ArrayOfSamples none;
        start = Clock::now();
        GetSampleArchive()->retrieveSamples(&none, &nothing);
        answers.push_back(millisecondsSince(start));
    }
    std::sort(answers.begin(), answers.end());
    std::printf("idle request answered: median %.3f ms, 99th percentile %.3f ms\n", answers[answers.size() / 2],
                answers[answers.size() * 99 / 100]);

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
