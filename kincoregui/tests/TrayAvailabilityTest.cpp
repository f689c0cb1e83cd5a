/*
 * Checks which tray commands are offered for a given state of tray and instrument. Each case
 * alters a ready pair of test doubles, builds the rules over them and compares the five yes-or-no
 * answers that ask() gathers. A second test leaves out the tray or the instrument.
 */
#include "kincoregui/tray/TrayAvailabilityRules.h"

#include "TrayTestDoubles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using traytest::FakeTray;
using traytest::TrayInstrument;

// RuleAnswers in the order pausePending, abort, pause, resume, run.
using RuleAnswers = std::array<bool, 5>;

RuleAnswers ask(KV_COMMONGUI::ITrayAvailability& a) {
    return {a.pausePending(), a.availableToAbort(), a.availableToPause(), a.availableToResume(), a.availableToRun()};
}

TEST(TrayAvailabilityTest, AnswersFromTheTrayAndTheInstrument) {
    struct Case {
        const char* name;
        // The doubles start idle and ready, so a state sets only what differs. The empty one is
        // the single case in which a run is offered.
        std::function<void(FakeTray&, TrayInstrument&)> state;
        RuleAnswers answers;
    };
    // Abort stays available while the tray runs, even when it is paused and the bath is busy,
    // whereas resume then needs the bath free. A pending pause can be taken back by resume but not
    // requested again.
    const Case cases[] = {
        {"idle and ready", [](FakeTray&, TrayInstrument&) {}, {false, false, false, false, true}},
        {"running", [](FakeTray& t, TrayInstrument&) { t.isRunning = true; }, {false, true, true, false, false}},
        {"paused", [](FakeTray& t, TrayInstrument&) { t.isRunning = t.isPaused = true; },
         {false, true, false, true, false}},
        {"paused, bath busy", [](FakeTray& t, TrayInstrument& i) { t.isRunning = t.isPaused = i.bathBusy = true; },
         {false, true, false, false, false}},
        {"pause pending", [](FakeTray& t, TrayInstrument&) { t.isRunning = t.isPausePending = true; },
         {true, true, false, true, false}},
        {"not calibrated", [](FakeTray&, TrayInstrument& i) { i.calibrated = false; },
         {false, false, false, false, false}},
        {"sensor untrained", [](FakeTray&, TrayInstrument& i) { i.sensor->trained = false; },
         {false, false, false, false, false}},
        {"sensor training not valid", [](FakeTray&, TrayInstrument& i) { i.sensor->trainedValid = false; },
         {false, false, false, false, false}},
        {"local control", [](FakeTray&, TrayInstrument& i) { i.remote = false; }, {false, false, false, false, false}},
        {"bath busy", [](FakeTray&, TrayInstrument& i) { i.bathBusy = true; }, {false, false, false, false, false}},
        {"tray busy", [](FakeTray&, TrayInstrument& i) { i.changeStatus([](kvtest::FakeStatus& s) { s.trayBusy = true; }); },
         {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New doubles for each case keep one state from leaking into the next.
        auto tray = std::make_shared<FakeTray>(14);
        TrayInstrument instrument;
        c.state(*tray, instrument);
        KV_COMMONGUI::TrayAvailabilityRules rules(&instrument, 0, tray);
        EXPECT_EQ(ask(rules), c.answers);
    }
}

TEST(TrayAvailabilityTest, APositionWithoutTrayOrInstrumentOffersNothing) {
    auto tray = std::make_shared<FakeTray>(14);
    // With an instrument this tray would answer true for pausePending, abort and resume, so the
    // result for noInstrument comes from the missing instrument alone.
    tray->isRunning = tray->isPausePending = true;
    TrayInstrument instrument;
    KV_COMMONGUI::TrayAvailabilityRules noTray(&instrument, 0, nullptr);
    KV_COMMONGUI::TrayAvailabilityRules noInstrument(nullptr, 255, tray);
    EXPECT_EQ(ask(noTray), RuleAnswers{});
    EXPECT_EQ(ask(noInstrument), RuleAnswers{});
}

} // namespace
