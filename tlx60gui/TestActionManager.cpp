#include "tlx60gui/TestActionManager.h"

#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TestActionTray.h"

namespace TLX60GUI {

std::shared_ptr<KV_COMMON::ITestActionTray> TestActionManager::createTestActionTray(
    KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tray) {
    return TLX60::TestActionTray::create(instrument, tray);
}

KV_COMMON::ITestActionFactory& TestActionManager::getTestActionFactory() {
    return TLX60::TestActionFactory::getFactory();
}

} // namespace TLX60GUI
