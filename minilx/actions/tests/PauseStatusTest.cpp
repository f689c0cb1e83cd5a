// Pause now at each status of a sample's cycle on the simulated lab MiniLX, in virtual time, then
// Resume: the tray of "A" and "B" stores each once, in order, the second after the wash of the first,
// and fails none. A program of its own: it points the process's data folder and database thread at a
// test database.

#include "minilx/actions/tests/SimulatedTray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace MINI_LX {
namespace {

// On a fresh instrument: the first time the tray reports the event, it is paused at once. The run's
// timeline goes to `ran` when given; a complaint of the run names the event and shows the timeline.
void PauseAt(const wchar_t* event, std::vector<std::wstring>* ran = nullptr) {
    static int port = 0;
    test::SimulatedTray tray(L"sMLXStatus" + std::to_wstring(++port));
    ASSERT_TRUE(tray.Ready());
    tray.Place({L"A", L"B"});
    std::vector<std::wstring> events;
    LX_41::test::PauseNowAtThenResume(*tray.driver, *tray.services, *tray.clock, event, &events);
    EXPECT_EQ(LX_41::test::Reasons(tray.services->reports()), "")
        << "paused at " << LX_41::test::Listed({event}) << LX_41::test::Listed(events);
    if (ran)
        *ran = std::move(events);
}

void PauseAtEach(std::initializer_list<const wchar_t*> events) {
    for (const wchar_t* event : events) {
        PauseAt(event);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Two determinations a sample. The first's start: init, bulb selection, the fill.
TEST(PauseStatusTest, PauseNowAtEachStatusOfTheFirstFillStoresEachSampleOnceAfterItsWash) {
    PauseAtEach({L"status 0 Init Tube", L"status 0 Bulb Select - (1)", L"status 0 Wait Bulb 1 Fill - (1)",
                 L"status 0 Using Bulb 2 - (1)"});
}

// The first's soak, drop and the sensors' adjustment, then the tube cleared.
TEST(PauseStatusTest, PauseNowAtEachStatusOfTheFirstDropStoresEachSampleOnceAfterItsWash) {
    PauseAtEach({L"status 0 Thermal Soak - (1)", L"status 0 Drop Start - (1)", L"status 0 Adjusting Top Sensor",
                 L"status 0 Clearing tube"});
}

// The second determination and the row's store.
TEST(PauseStatusTest, PauseNowAtEachStatusOfTheSecondDeterminationAndTheStoreStoresEachSampleOnceAfterItsWash) {
    PauseAtEach({L"status 0 Using Bulb 2 - (2)", L"status 0 Thermal Soak - (2)", L"status 0 Drop Start - (2)",
                 L"status 0 Writing data"});
}

// Each step of the wash after the row.
TEST(PauseStatusTest, PauseNowAtEachStepOfTheWashStoresEachSampleOnceAfterItsWash) {
    PauseAtEach({L"status 0 Empty Cup", L"status 0 Measure Solvent A - (1)", L"status 0 Soak Tip - (1)",
                 L"status 0 Empty Solvent - (1)", L"status 0 Purging Solvent Lines", L"status 0 Wash Solvent B - (1)"});
}

// Paused at once between two samples, as the next one is begun: that sample is measured after the
// resume, not passed over.
TEST(PauseStatusTest, PauseNowBetweenTwoSamplesMeasuresTheNextAfterTheResume) {
    PauseAtEach({L"updated 0"});
}

// One CSW is the whole wash: paused once the instrument had begun it, the wash starts again from its
// beginning, and the status says so until the instrument washes again. Paused before, it is
// announced by the instrument's steps as usual.
TEST(PauseStatusTest, AWashStoppedOnceBegunSaysItStartsAgain) {
    const std::wstring again = L"status 0 Clearing tube - the wash starts again";
    const struct {
        const wchar_t* event;
        bool startsAgain;
    } cases[] = {{L"status 0 Writing data", false},
                 {L"status 0 Empty Cup", true},
                 {L"status 0 Soak Tip - (1)", true},
                 {L"status 0 Final Air Dry", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event, c.event + std::wcslen(c.event)));
        std::vector<std::wstring> events;
        PauseAt(c.event, &events);
        if (testing::Test::HasFatalFailure())
            return;
        const auto shown = std::find(events.begin(), events.end(), again);
        EXPECT_EQ(std::count(events.begin(), events.end(), again), c.startsAgain ? 1 : 0)
            << LX_41::test::Listed(events);
        // It stays until the instrument has begun the wash: the idle tube is not shown meanwhile.
        if (shown != events.end() && shown + 1 != events.end()) {
            EXPECT_NE(shown[1], L"status 0 IDLE") << LX_41::test::Listed(events);
        }
    }
}

} // namespace
} // namespace MINI_LX
