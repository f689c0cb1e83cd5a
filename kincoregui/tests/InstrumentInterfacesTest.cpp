#include "kincoregui/tests/GuiTestDoubles.h"

#include <gtest/gtest.h>

using namespace guitest;

// The tray views find the GUI side of a legacy instrument by a cast across the virtual bases.
TEST(InstrumentInterfacesTest, LegacyInstrumentCastsToTheGuiSideAndItsDriver) {
    FakeCapableKinematic kinematic;
    FakeInterimInstrument adapter(kinematic);
    ViscometerInstrument* legacy = &adapter;

    auto* gui = dynamic_cast<KV_COMMONGUI::IInterimViscometerInstrument*>(legacy);
    ASSERT_EQ(gui, &adapter);
    EXPECT_EQ(&gui->kinematicInstrument(), &kinematic);
    EXPECT_NE(dynamic_cast<ORVANTA_CMN::IConfigurableWithCopy*>(legacy), nullptr);
    EXPECT_NE(dynamic_cast<ORVANTA_CMN::IControlSource*>(&gui->kinematicInstrument()), nullptr);

    FakeKinematic plain;
    EXPECT_EQ(dynamic_cast<ORVANTA_CMN::IControlSource*>(static_cast<KV_COMMON::IKinematicInstrument*>(&plain)),
              nullptr);
}
