// A TLX62 tube whose wash an abort cut off after a stored sample stays marked unwashed in the
// program's registry, where the next start reads it, until a wash has run to its end on it: the
// simulated instrument of the loaded module, in virtual time.

#include "ModuleEndToEndFixture.h"

#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "viscocommon/ExceptionInfo.h"

#include <optional>

namespace {

using moduletest::EndWatcher;
using moduletest::VirtualTimeModuleTest;

// Bounds what a rinse of a solvent that an abort cut runs on in the instrument, with its drain and
// drying: at most about four and a half minutes with the wash settings this test runs with.
constexpr auto kCutRinseLeft = std::chrono::minutes(15);
// What the abort of a tray takes of the instrument's time (its status pauses, the instrument's abort)
// and how often the wait for the wash looks: together well within the wash, which takes minutes.
constexpr auto kAbortTime = std::chrono::seconds(30);
constexpr auto kLookEvery = std::chrono::seconds(5);

std::shared_ptr<ORVANTA_CMN::IAction> sample(KV_COMMON::IKinematicInstrument& kinematic, const wchar_t* id) {
    auto test = TLX60::TestActionFactory::getFactory().createAction(KV_COMMON::BaseOilsMethod::methodDescription(),
                                                                    kinematic, 0, std::wstring(), nullptr);
    if (test)
        test->setID(id);
    return test;
}

// The end of the session aborts the tray through its instrument while the tube is washed after the
// stored sample; the next tray's sample, measured and washed to the end, leaves the tube washed.
TEST_F(VirtualTimeModuleTest, ATubeWhoseWashWasCutOffStaysMarkedUntilAWashRunsToItsEnd) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    const ReadyTray ready = createDeliveredInstrumentsTray();
    ASSERT_TRUE(ready.tray) << "no instrument, or Run stays unavailable";
    KV_COMMONGUI::IInterimViscometerInstrument& instrument = *ready.instrument;
    KV_COMMON::IKinematicInstrument& kinematic = instrument.kinematicInstrument();
    auto& details = dynamic_cast<TrayRunDetails&>(instrument);
    APPCORE::clearTubeUnwashed(instrument, 0);

    const auto first = sample(kinematic, L"D4");
    ASSERT_TRUE(first);
    ASSERT_TRUE(ready.tray->insertAction(first, 0, false));
    ASSERT_TRUE(ready.tray->start(nullptr, std::make_shared<EndWatcher>()));
    // The wash is seen within a few seconds of the instrument's time from its start, and cut with the
    // instrument held to half a minute more: running on, it could end the wash before the abort on a
    // busy machine.
    ASSERT_TRUE(seenAndHeld(moduletest::kSettlingTime, kLookEvery, [&] {
        ExceptionInfo record;
        TrayRunCut cut;
        details.describeTrayRun(0, record, cut);
        return cut.kind == TrayRunCut::Kind::wash;
    })) << "the sample's results were never stored";
    EXPECT_EQ(APPCORE::unwashedTubeSample(instrument, 0), std::nullopt) << "marked before the abort";

    ASSERT_TRUE(actWithin(kAbortTime, [&] { instrument.abortTray(0); })) << "the abort took longer";
    EXPECT_EQ(APPCORE::unwashedTubeSample(instrument, 0), std::optional<std::wstring>(L"1 (D4)"));
    EXPECT_EQ(APPCORE::unwashedTubeSample(instrument, 1), std::nullopt) << "the other tube";

    KV_COMMONGUI::TrayAvailabilityRules rules(&kinematic, 0, ready.tray);
    ASSERT_TRUE(eventuallyWithin(moduletest::kSettlingTime, [&] { return rules.availableToRun(); }));
    // The abort stops the wash procedure, and the instrument says it is idle at once, but the rinse
    // under way runs to its end (minutes) and the bath refuses a sample's timing parameters meanwhile;
    // nothing in its status shows it.
    ASSERT_TRUE(letInstrumentTimePass(kCutRinseLeft)) << "the instrument's clock stood still";
    const auto next = sample(kinematic, L"E5");
    ASSERT_TRUE(next);
    ASSERT_TRUE(ready.tray->insertAction(next, 0, false));
    const auto end = std::make_shared<EndWatcher>();
    ASSERT_TRUE(ready.tray->start(nullptr, end));
    ASSERT_TRUE(end->waitFinished([&] { ready.tray->resume(); })) << "the tray did not end";
    EXPECT_EQ(next->status(), ORVANTA_CMN::ActionCompleted);
    EXPECT_EQ(APPCORE::unwashedTubeSample(instrument, 0), std::nullopt) << "the wash ran to its end";
    EXPECT_FALSE(m_pump->failure());
}

} // namespace
