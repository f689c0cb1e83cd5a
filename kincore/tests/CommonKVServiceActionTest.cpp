/*
 * Runs a service action that sends no commands against a fake instrument and checks that its
 * waiting rule and its status text follow the tray state in the instrument's status. The run comes
 * first, because it takes the element from the context text. After that the test changes the fake
 * status step by step and asks both rules again.
 */
#include "kincore/CommonKVServiceAction.h"

#include "KVTestDoubles.h"

#include <gtest/gtest.h>

namespace {

using namespace kvtest;

// A service action without commands, opening the two rules for the test.
class WashStandIn : public KV_COMMON::CommonKVServiceAction {
public:
    explicit WashStandIn(FakeInstrument& instrument) : CommonKVServiceAction(washDescription(), instrument) {}

    static ORVANTA_CMN::ActionDescription washDescription() {
        ORVANTA_CMN::ActionDescription wash;
        wash.name = L"Wash Tube Action";
        wash.actionType = ORVANTA_CMN::ActionDescription::kServiceType;
        return wash;
    }

    using CommonKVServiceAction::CurrentOperationStatus;
    using CommonKVServiceAction::WaitForOperationFinish;

protected:
    void CheckCommandResponseValidity(const std::wstring&, bool) override {}
    void LoadCommandVector() override { CommandVector().clear(); }
};

TEST(CommonKVServiceActionTest, FollowsTheTrayOfItsElement) {
    FakeInstrument instrument;
    auto action = std::make_shared<WashStandIn>(instrument);
    action->run(nullptr, L"1,0"); // element 1; no commands to send
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);

    instrument.changeStatus([](FakeStatus& s) {
        s.trayBusy = true;
        s.trayText = L"Washing";
        s.opCount = 2;
        s.opSeconds = 75;
    });
    EXPECT_TRUE(action->WaitForOperationFinish());
    // The count comes before the time, each in its own brackets; 75 seconds are split into 1
    // minute and 15 seconds and padded to 01:15.
    EXPECT_EQ(action->CurrentOperationStatus(), L"Washing(2)(01:15)");

    instrument.changeStatus([](FakeStatus& s) { s.trayBusy = false; });
    EXPECT_FALSE(action->WaitForOperationFinish());

    // Before the first status nothing is known: nothing to wait for, nothing to show.
    instrument.setStatus(nullptr);
    EXPECT_FALSE(action->WaitForOperationFinish());
    EXPECT_EQ(action->CurrentOperationStatus(), L"");
}

} // namespace
