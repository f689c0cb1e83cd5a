#pragma once

#include "kincoregui/instrument/ITestActionManager.h"

namespace TLX60GUI {

// The TLX60 series' test-action trays and factory, for the tray views and the settings printout.
class TestActionManager : public KV_COMMONGUI::ITestActionManager {
public:
    std::shared_ptr<KV_COMMON::ITestActionTray> createTestActionTray(KV_COMMON::IKinematicInstrument& instrument,
                                                                     std::uint8_t tray) override;
    KV_COMMON::ITestActionFactory& getTestActionFactory() override;
};

} // namespace TLX60GUI
