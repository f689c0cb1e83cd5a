#pragma once

// Whole trays of a family's simulated instrument run in virtual time with Pause now and Resume: the
// instrument and its driver with short soak and wash times, a tray paused at a given status of its
// run or at statuses drawn from a seed, and what must hold after every such run: each sample stored once, in
// order, each next one measured in a tube washed after the one before, and no row invalid that the
// instrument did not fail.

#include "appcore/database/Sample.h"
#include "appcore/instruments/InstrStatusClient.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/record/InstrumentStatus.h"
#include "legacy/simulator/SimulatedModel.h"
#include "legacy/simulator/tests/LoggingDevice.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace LX_41::test {

// The rows' validity beside their identifiers.
class ValidityStore : public HeldStore<RecordingServices> {
public:
    using HeldStore::HeldStore;
    void storeSample(Sample& sample) override {
        {
            std::lock_guard lock(m_mutex);
            m_valid.push_back(sample.valid != 0);
        }
        HeldStore::storeSample(sample);
    }
    std::vector<bool> Valid() {
        std::lock_guard lock(m_mutex);
        return m_valid;
    }
    // The reasons of the error records stored in the Errors table.
    std::vector<std::wstring> StoredErrors() {
        std::vector<std::wstring> reasons;
        for (const ExceptionInfo& report : reports())
            if (report.archived)
                reasons.push_back(report.reason);
        return reasons;
    }

private:
    std::mutex m_mutex;
    std::vector<bool> m_valid;
};

// A family's build: its simulated instrument and its driver.
struct Family {
    const char* name;
    SimulatedPortDevice::Maker (*maker)(std::shared_ptr<HVXCMN::IClock>);
    std::unique_ptr<CTrayViscometer> (*create)(const ViscometerSetup&);
    const SimulatedModel& model;
};

// One instrument of the family on the test's clock, its driver's tubes set to soak and wash briefly
// (a run of a few samples takes minutes of instrument time, not hours).
class FamilyRig {
public:
    FamilyRig(const Family& family, std::shared_ptr<HVXCMN::ManualClock> clock, std::wstring port)
        : m_family(family), m_clock(std::move(clock)), m_port(std::move(port)),
          device(std::make_shared<LoggingDevice>(family.maker(m_clock))),
          store(std::make_shared<ValidityStore>(*m_clock)) {
        driver = family.create(SimulatedSetup(m_port, device, store, m_clock));
        // Before the clock moves: the instrument starts with its parameters changed, and the driver
        // sends it these at its first status.
        {
            std::lock_guard lock(driver->Data());
            for (ViscometerSettings& tube : driver->Data().tubes) {
                std::lock_guard tubeLock(tube);
                tube.soak = {5, 5, 5};
                tube.soakUnits = 0;
                tube.rinseA = tube.rinseB = {1, 1, 1};
                tube.solventFill = tube.solventSoak = tube.solventFlush = tube.finalDry = 1;
                tube.maxTubeEmpty = 1;
                tube.samplesSinceCheck = 0;
            }
        }
        ready = RunVirtualTime(*m_clock, std::chrono::minutes(15), [&] {
            InstrumentStatus status;
            driver->GetStatusSnapshot(status);
            return driver->trayAvailableToRun(0) && status.bathTemperatureReading[0] == 4000;
        });
    }
    ~FamilyRig() {
        driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    FamilyRig(const FamilyRig&) = delete;
    FamilyRig& operator=(const FamilyRig&) = delete;

    // Measurements with these identifiers in the first positions of tray 0.
    void Place(const std::vector<std::wstring>& samples) {
        TrayOfSampleActions& tray = driver->Tray(0);
        std::lock_guard lock(tray.Lock());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::unique_ptr<Action> action(driver->createAction(kMeasureId));
            action->setSampleID(samples[i]);
            tray.Replace(int(i), std::move(action));
        }
    }
    // From now on the instrument reports an efflux time of 0 for side 0 (on) or what it measured.
    void FailDrops(bool on) {
        if (!on) {
            device->ShapeReplies({});
            return;
        }
        const std::size_t at = 5 + 2 * m_family.model.efflux[0]; // "-1QST", then two digits a byte
        device->ShapeReplies([at](std::string& frame) {
            if (frame.rfind("-1QST", 0) == 0 && frame.size() > at + 4)
                frame.replace(at, 4, "0000");
        });
    }

    const Family& m_family;
    std::shared_ptr<HVXCMN::ManualClock> m_clock;
    std::wstring m_port;
    std::shared_ptr<LoggingDevice> device;
    std::shared_ptr<ValidityStore> store;
    std::unique_ptr<CTrayViscometer> driver;
    bool ready = false;
};

// The index of the n-th run (from 1) of consecutive events that begin with the text, or the size of
// the list when there is none.
inline std::size_t NthRun(const std::vector<std::wstring>& events, const std::wstring& text, int n) {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].rfind(text, 0) == 0 && (i == 0 || events[i - 1].rfind(text, 0) != 0) && --n == 0)
            return i;
    return events.size();
}

// Each sample stored once and in order; each sample after the first begun last in a tube washed
// after the row of the one before; the last washed before the tray finished; the rows of the positions
// the instrument failed invalid, the others valid.
inline ::testing::AssertionResult EachStoredOnceInOrderAfterItsWash(const std::vector<std::wstring>& events,
                                                                   const std::vector<std::wstring>& samples,
                                                                   ValidityStore& store,
                                                                   const std::vector<bool>& failedByInstrument) {
    const std::vector<std::wstring> rows = store.Rows();
    if (rows != samples) {
        std::string listed;
        for (const std::wstring& row : rows)
            listed += std::string(row.begin(), row.end()) + " ";
        return ::testing::AssertionFailure() << "rows stored: " << listed;
    }
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        if (auto washed = WashedBefore(events, samples[i], int(i), int(i + 1)); !washed)
            return washed << " (sample " << i << ")";
    const std::vector<bool> valid = store.Valid();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool failed = i < failedByInstrument.size() && failedByInstrument[i];
        if (valid[i] == failed)
            return ::testing::AssertionFailure() << "sample " << i << (failed ? " stored valid" : " stored invalid");
    }
    return ::testing::AssertionSuccess();
}

// Every status a sample goes through, from its start to the next sample's: the sample's fill and
// bulb, its soak and drop in each of its two determinations and between them, its row, each step of
// its wash and the dry (the waste receiver's move lasts less than a poll: no status shows it).
// The measurement's part,
inline const PauseMoment kEveryStatusOfAMeasurement[] = {
    {L"begun 0"},
    {L"status 0 IDLE"},
    {L"status 0 Init Tube"},
    {L"status 0 Using Bulb"},
    {L"status 0 Thermal Soak"},
    {L"status 0 Drop Started"},
    {L"status 0 IDLE", 2},
    {L"status 0 Init Tube", 2},
    {L"status 0 Using Bulb", 2},
    {L"status 0 Thermal Soak", 2},
    {L"status 0 Drop Started", 2},
};
// and from its row to the next sample's start.
inline const PauseMoment kEveryStatusFromTheRowOn[] = {
    {L"status 0 Writing data"},
    {L"row A"},
    {L"status 0 Clearing tube"},
    {L"status 0 Pump Solvent A"},
    {L"status 0 Soak Solvent A"},
    {L"status 0 Flush Solvent A"},
    {L"status 0 Pump Solvent B"},
    {L"status 0 Soak Solvent B"},
    {L"status 0 Flush Solvent B"},
    {L"status 0 Final Air Dry"},
    {L"updated 0"},
    {L"begun 1"},
    {L"status 1 Init Tube"},
};

// Every status of the first sample's cycle, from its start to the end of its wash.
inline std::vector<PauseMoment> CycleOfTheFirstSample() {
    std::vector<PauseMoment> cycle(std::begin(kEveryStatusOfAMeasurement), std::end(kEveryStatusOfAMeasurement));
    cycle.insert(cycle.end(), std::begin(kEveryStatusFromTheRowOn), std::end(kEveryStatusFromTheRowOn));
    return CycleOfPosition(cycle, 0, L"A");
}

// A tray of two samples "A" and "B" paused at once at the moment, resumed two minutes later and run to
// its end: each stored once, valid, in order, "B" after the wash of "A", and no error stored. The
// run's timeline goes to `ran` when given.
inline void PauseNowAtTheMomentThenResume(FamilyRig& rig, const PauseMoment& moment,
                                          std::vector<std::wstring>* ran = nullptr) {
    using namespace std::chrono_literals;
    SCOPED_TRACE(std::string(rig.m_family.name) + " " + std::string(moment.event.begin(), moment.event.end()) + " #" +
                 std::to_string(moment.run));
    ASSERT_TRUE(rig.ready) << "the simulated instrument never became ready";
    const std::vector<std::wstring> samples{L"A", L"B"};
    rig.Place(samples);
    TrayTimeline timeline(*rig.store);
    CTrayViscometer& driver = *rig.driver;
    HVXCMN::ManualClock& clock = *rig.m_clock;
    driver.executeTray(0, &timeline);
    struct AbortAtEnd {
        CTrayViscometer& driver;
        ~AbortAtEnd() { driver.abortTray(0); }
    } abortAtEnd{driver};
    ASSERT_TRUE(RunVirtualTime(clock, 2h, [&] {
        const std::vector<std::wstring> events = timeline.Events();
        return NthRun(events, moment.event, moment.run) < events.size();
    })) << Listed(timeline.Events());
    driver.pauseTray(0, true);
    ASSERT_TRUE(RunVirtualTime(clock, 10min, [&] { return timeline.Has(L"paused") && driver.trayAvailableToResume(0); }))
        << Listed(timeline.Events());
    RunVirtualTime(clock, 2min);
    driver.resumeTray(0);
    ASSERT_TRUE(RunVirtualTime(clock, 2h, [&] { return timeline.Has(L"finished"); }))
        << Listed(timeline.Events()) << Reasons(rig.store->reports());
    const std::vector<std::wstring> events = timeline.Events();
    EXPECT_TRUE(EachStoredOnceInOrderAfterItsWash(events, samples, *rig.store, {})) << Listed(events);
    EXPECT_EQ(rig.store->StoredErrors(), std::vector<std::wstring>{}) << Listed(events);
    if (ran)
        *ran = events;
}

// What the tray's status pane shows of tray 0, each time it changes: the tube's state while the tray
// is idle or paused, else the last text shown (the run's own last status, or the tube's state). Taken at every status reply and when the tray
// reports its pause and its resume.
class ShownTrayStatus : public InstrStatusClient, public TrayTimeline {
public:
    ShownTrayStatus(CTrayViscometer& driver, HeldStore<RecordingServices>& store)
        : TrayTimeline(store), m_driver(driver) {
        m_driver.AddStatusClient(this);
    }
    ~ShownTrayStatus() { m_driver.RemoveStatusClient(this); }
    ShownTrayStatus(const ShownTrayStatus&) = delete;
    ShownTrayStatus& operator=(const ShownTrayStatus&) = delete;

    void statusChanged() override { Take(); }
    void sampleFinished(int tray, int paused) override {
        TrayTimeline::sampleFinished(tray, paused);
        Take();
        std::lock_guard lock(m_shownMutex);
        if (paused && !m_pausedAt)
            m_pausedAt = m_shown.size() - 1;
    }
    void sampleStatus(int tray, int sample, std::wstring text) override {
        {
            std::lock_guard lock(m_shownMutex);
            m_runStatus = text;
        }
        TrayTimeline::sampleStatus(tray, sample, std::move(text));
    }
    bool Showing(const std::wstring& text) {
        std::lock_guard lock(m_shownMutex);
        return !m_shown.empty() && m_shown.back() == text;
    }
    // From the first report of the tray's pause on: what it showed then comes first.
    std::vector<std::wstring> ShownFromThePause() {
        std::lock_guard lock(m_shownMutex);
        if (!m_pausedAt)
            return {};
        return {m_shown.begin() + std::ptrdiff_t(*m_pausedAt), m_shown.end()};
    }

private:
    void Take() {
        InstrumentStatus status;
        m_driver.GetStatusSnapshot(status);
        const bool tubeState = !m_driver.trayAvailableToAbort(0) || m_driver.trayAvailableToResume(0);
        std::lock_guard lock(m_shownMutex);
        // The pane keeps the tube's state it showed until the run reports again.
        if (tubeState)
            m_runStatus = m_driver.GetTubeStateText(status.tubeStates[0]);
        const std::wstring text = m_runStatus;
        if (m_shown.empty() || m_shown.back() != text)
            m_shown.push_back(text);
    }

    CTrayViscometer& m_driver;
    std::mutex m_shownMutex;
    std::wstring m_runStatus;
    std::vector<std::wstring> m_shown;
    std::optional<std::size_t> m_pausedAt;
};

// A tray of "A" and "B" paused at once at the moment, resumed a while later and run to its end: what
// its status pane showed from the tray's report of its pause on.
inline std::vector<std::wstring> ShownFromAPauseAt(FamilyRig& rig, const PauseMoment& moment) {
    using namespace std::chrono_literals;
    SCOPED_TRACE(std::string(rig.m_family.name) + " " + std::string(moment.event.begin(), moment.event.end()));
    EXPECT_TRUE(rig.ready) << "the simulated instrument never became ready";
    rig.Place({L"A", L"B"});
    CTrayViscometer& driver = *rig.driver;
    HVXCMN::ManualClock& clock = *rig.m_clock;
    ShownTrayStatus shown(driver, *rig.store);
    driver.executeTray(0, &shown);
    struct AbortAtEnd {
        CTrayViscometer& driver;
        ~AbortAtEnd() { driver.abortTray(0); }
    } abortAtEnd{driver};
    const auto reached = [&] {
        const std::vector<std::wstring> events = shown.Events();
        return NthRun(events, moment.event, moment.run) < events.size();
    };
    if (!RunVirtualTime(clock, 2h, reached)) {
        ADD_FAILURE() << Listed(shown.Events());
        return {};
    }
    driver.pauseTray(0, true);
    EXPECT_TRUE(RunVirtualTime(clock, 10min, [&] { return shown.Has(L"paused") && driver.trayAvailableToResume(0); }));
    RunVirtualTime(clock, 30s);
    driver.resumeTray(0);
    EXPECT_TRUE(RunVirtualTime(clock, 2h, [&] { return shown.Has(L"finished"); })) << Listed(shown.Events());
    return shown.ShownFromThePause();
}

// The moments of a wash the instrument had begun, where the pause's own CAB leaves the tube in the
// instrument's Manual Abort until the wash starts again.
inline const PauseMoment kInTheWash[] = {{L"status 0 Pump Solvent A"}, {L"status 0 Final Air Dry"}};

// Paused at the moment: the pane shows the tray paused from its pause on, then the resumed run's own
// status, and never the Manual Abort the pause caused.
inline void ExpectNoManualAbortShownFromAPauseAt(FamilyRig& rig, const PauseMoment& moment) {
    const std::vector<std::wstring> shown = ShownFromAPauseAt(rig, moment);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), L"Manual Abort"), 0) << Listed(shown);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), L"Tray is paused") << Listed(shown);
}

// A Manual Abort no pause caused still shows: a wash begun on the idle tube and aborted.
inline void ExpectAnAbortedWashOutsideATrayShowsManualAbort(FamilyRig& rig) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(rig.ready) << "the simulated instrument never became ready";
    CTrayViscometer& driver = *rig.driver;
    ShownTrayStatus shown(driver, *rig.store);
    driver.SendStartWash(0, true, true);
    ASSERT_TRUE(RunVirtualTime(*rig.m_clock, 2min, [&] { return shown.Showing(L"Pump Solvent A"); }));
    driver.SendAbort(0);
    EXPECT_TRUE(RunVirtualTime(*rig.m_clock, 1min, [&] { return shown.Showing(L"Manual Abort"); }));
}

// A tray of three samples run with Pause now at statuses drawn from the seed, each resumed after a
// random while, and, for one seed in two, the instrument failing the drops of one random position
// from its first drop until the run has stored that failure: each sample stored once, in order, each
// after the wash of the one before, the failed one invalid and the others valid.
inline void RunTrayWithRandomPauses(FamilyRig& rig, unsigned seed) {
    using namespace std::chrono_literals;
    using Seen = MomentLookout::Seen;
    SCOPED_TRACE(std::string(rig.m_family.name) + " seed " + std::to_string(seed));
    ASSERT_TRUE(rig.ready) << "the simulated instrument never became ready";
    std::mt19937 random(seed);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::vector<std::wstring> samples{L"A", L"B", L"C"};
    rig.Place(samples);
    TrayTimeline timeline(*rig.store);
    CTrayViscometer& driver = *rig.driver;
    HVXCMN::ManualClock& clock = *rig.m_clock;
    const int failed = seed % 2 == 1 ? uniform(0, int(samples.size()) - 1) : -1;
    const std::vector<PauseMoment> first = CycleOfTheFirstSample();
    const std::vector<DrawnStatus> pauses = DrawStatuses(random, uniform(2, 5), int(samples.size()), first.size());
    std::vector<bool> failedByInstrument(samples.size(), false);
    driver.executeTray(0, &timeline);
    struct AbortAtEnd {
        CTrayViscometer& driver;
        ~AbortAtEnd() { driver.abortTray(0); }
    } abortAtEnd{driver};
    const auto finished = [&] { return timeline.Has(L"finished"); };
    std::optional<MomentLookout> drop;
    if (failed >= 0)
        drop.emplace(timeline, PauseMoment{L"status " + std::to_wstring(failed) + L" Drop Started"}, failed);
    bool failing = false;
    std::size_t next = 0;
    std::optional<MomentLookout> pause;
    for (int guard = 0; !finished() && guard < 40; ++guard) {
        if (!pause && next < pauses.size()) {
            const DrawnStatus& at = pauses[next];
            const std::wstring id = samples[std::size_t(at.position)];
            pause.emplace(timeline, CycleOfPosition(first, at.position, id)[at.status], at.position);
        }
        RunVirtualTime(clock, 4h, [&] {
            return finished() || (drop && !failing && drop->Look() == Seen::reached) ||
                   (failing && !rig.store->StoredErrors().empty()) || driver.trayAvailableToResume(0) ||
                   (pause && pause->Look() != Seen::notYet);
        });
        if (finished())
            break;
        if (drop && drop->Look() == Seen::reached) {
            // Until the run has stored the failure.
            drop.reset();
            rig.FailDrops(true);
            failing = true;
            failedByInstrument[std::size_t(failed)] = true;
        }
        if (failing && !rig.store->StoredErrors().empty()) {
            rig.FailDrops(false);
            failing = false;
        }
        if (driver.trayAvailableToResume(0)) {
            // Paused by the instrument's failure: resumed as a user would.
            RunVirtualTime(clock, std::chrono::seconds(uniform(1, 120)));
            driver.resumeTray(0);
            continue;
        }
        if (!pause || pause->Look() == Seen::notYet)
            continue;
        const Seen seen = pause->Look();
        pause.reset();
        ++next;
        if (seen == Seen::passed || !driver.trayAvailableToPause(0))
            continue;
        driver.pauseTray(0, true);
        ASSERT_TRUE(RunVirtualTime(clock, 10min, [&] { return driver.trayAvailableToResume(0) || finished(); }))
            << Listed(timeline.Events());
        if (finished())
            break;
        RunVirtualTime(clock, std::chrono::seconds(uniform(1, 180)));
        driver.resumeTray(0);
    }
    ASSERT_TRUE(finished()) << Listed(timeline.Events()) << Reasons(rig.store->reports());
    const std::vector<std::wstring> events = timeline.Events();
    EXPECT_TRUE(EachStoredOnceInOrderAfterItsWash(events, samples, *rig.store, failedByInstrument)) << Listed(events);
    for (const std::wstring& reason : rig.store->StoredErrors())
        EXPECT_TRUE(failed >= 0 && reason == L"Sample drop abort: Instrument Abort")
            << std::string(reason.begin(), reason.end());
}

} // namespace LX_41::test
