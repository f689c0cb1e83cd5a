#pragma once

// The simulated TLX-41 group window of the family's window tests: its instruments scripted peers on
// the simulated port, its tray manager at hand.

#include "legacygui/CViscometerGroup.h"
#include "legacygui/ModuleEntry.h"
#include "legacygui/tests/GroupWindowFixture.h"
#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CTrayStatusBar.h"
#include "legacygui/views/CTrayView.h"

#include <gtest/gtest.h>

#include <memory>

namespace LX_41::test {

class SimulatedGroupWindowTest : public GroupWindowFixture<CViscometerGroup, CGroupView, CTrayStatusBar> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        GroupSetup setup;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        OpenGroupWindow(setup, &LX_41::CreateInstrumentGroups, kSimulatedPort,
                        [] { return std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Simulated); }, 1100, 760);
        if (HasFatalFailure())
            return;
        m_trayView = dynamic_cast<CTrayView*>(m_frame->views().front());
        ASSERT_TRUE(m_trayView);
    }

    CTrayView* m_trayView = nullptr;
};

} // namespace LX_41::test
