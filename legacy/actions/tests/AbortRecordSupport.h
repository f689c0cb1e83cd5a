#pragma once

// For the tests of the record that the end of the program, of the session or of a group window
// leaves of a tray run it aborts, in both families: a tray of samples "A", "B", "C" runs until an
// event of its timeline (ResumeSupport.h), is paused at once there where the case says so, and the
// record taken then must name what the abort cuts off and the samples not measured. An abort that
// cuts off the wash after a stored sample leaves its tube marked unwashed until a wash has run on it.

#include "appcore/instruments/AbortedTrays.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "platform/system/Registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace LX_41::test {

struct AbortRecordCase {
    const char* name;
    const wchar_t* event; // of the timeline: the run is stopped there
    bool pauseNow;        // paused at once at the event
    bool paused;          // the record is taken once the tray is paused
    // The record's reason for the tray named "1-1" of the group "sLX41" on the instrument named
    // "Viscometer 1"; empty when no run is left to abort.
    const wchar_t* reason;
    int sample;      // the record's sample (from 1), the one cut off; 0 none
    int samples = 3; // in the tray's first positions
    // The rows wait to be stored (the database refuses rows for now), kept in the file beside it.
    bool rowsWait = false;
};

// The store of a case: the rows kept as the test's, and waiting where the case says so.
inline std::shared_ptr<HeldStore<RecordingServices>> CaseStore(HVXCMN::ManualClock& clock, const AbortRecordCase& c) {
    auto store = std::make_shared<HeldStore<RecordingServices>>(clock, c.rowsWait);
    store->rowsWait = c.rowsWait;
    return store;
}

// Whether a sample's failure was reported, stored in the Errors table.
inline bool FailureReported(RecordingServices& services, const std::wstring& sampleID) {
    const std::vector<ExceptionInfo> reports = services.reports();
    return std::any_of(reports.begin(), reports.end(), [&](const ExceptionInfo& report) {
        return report.sampleID == sampleID && report.archived;
    });
}

inline std::string CaseName(const ::testing::TestParamInfo<AbortRecordCase>& info) {
    return info.param.name;
}

// Runs the driver's tray 0 as the case says and checks the record of its abort, then aborts it and
// checks the mark it leaves on the tube; a tube left unwashed is washed, which clears the mark.
template <class Driver>
void ExpectAbortRecord(Driver& driver, HeldStore<RecordingServices>& store, HVXCMN::ManualClock& clock,
                       const AbortRecordCase& c) {
    using namespace std::chrono_literals;
    // The cases share the program's data folder: each starts with a washed tube.
    APPCORE::clearTubeUnwashed(driver, 0);
    TrayTimeline timeline(store);
    driver.executeTray(0, &timeline);
    struct AbortAtEnd {
        Driver& driver;
        ~AbortAtEnd() { driver.abortTray(0); }
    } abortAtEnd{driver};
    ASSERT_TRUE(RunVirtualTime(clock, 7200s, [&] { return timeline.Has(c.event); }))
        << Listed(timeline.Events());
    if (c.pauseNow)
        driver.pauseTray(0, true);
    if (c.paused) {
        ASSERT_TRUE(RunVirtualTime(clock, 600s, [&] {
            return timeline.Has(L"paused") && driver.trayAvailableToResume(0);
        })) << Listed(timeline.Events());
        // An interrupted worker winds down.
        RunVirtualTime(clock, 10s);
    }
    if (!trayRunUnderWay(driver, 0)) {
        EXPECT_EQ(std::wstring(), c.reason) << "no run left to abort" << Listed(timeline.Events());
        return;
    }
    driver.setName(L"Viscometer 1");
    const ExceptionInfo record = APPCORE::abortedTrayRecord(driver, L"sLX41", L"1-1", 0);
    EXPECT_EQ(record.reason, c.reason) << Listed(timeline.Events());
    EXPECT_EQ(record.sample, c.sample);
    EXPECT_TRUE(record.archived);
    EXPECT_EQ(record.tray, 1);
    ExceptionInfo described;
    TrayRunCut cut;
    driver.describeTrayRun(0, described, cut);
    const bool washCut = cut.kind == TrayRunCut::Kind::wash || cut.kind == TrayRunCut::Kind::stages;

    driver.abortTray(0);
    // Read back from the data folder's files, as the next start reads them.
    platform::registry::resetForTests();
    const std::optional<std::wstring> left = APPCORE::unwashedTubeSample(driver, 0);
    if (!washCut) {
        EXPECT_EQ(left, std::nullopt) << "marked unwashed";
        return;
    }
    ASSERT_TRUE(left) << "the tube whose wash was cut off is not marked";
    EXPECT_EQ(*left, APPCORE::recordedSampleName(record.sample, record.sampleID));

    // Washed by a wash run, or by the wash after the next sample measured in it.
    ASSERT_TRUE(RunVirtualTime(clock, 600s, [&] { return driver.trayAvailableToRun(0); }));
    TrayTimeline next(store);
    if (c.paused) {
        driver.washTray(0, &next);
    } else {
        std::unique_ptr<Action> action(driver.createActionByName(L"Measure Viscosity Action"));
        action->setSampleID(L"D");
        auto& tray = *static_cast<TrayOfSampleActions*>(driver.getTrayRecord(0));
        {
            std::lock_guard lock(tray.Lock());
            tray.Replace(0, std::move(action));
        }
        driver.executeTray(0, &next);
    }
    ASSERT_TRUE(RunVirtualTime(clock, 7200s, [&] { return next.Has(L"updated 0") || next.Has(L"finished"); }))
        << Listed(next.Events());
    EXPECT_EQ(APPCORE::unwashedTubeSample(driver, 0), std::nullopt) << "a wash to its end leaves it washed";
}

} // namespace LX_41::test
