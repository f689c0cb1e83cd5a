#pragma once

// The answers of one tray page: what the tray's actions may do now, from the tray's own state and
// the instrument's (temperature calibrated, tube sensors trained, under computer control, neither
// the tray nor the bath busy). A position without tray or instrument answers false throughout.
// GUI thread; the tray and the instrument guard their own state.

#include "platform/system/Export.h"
#include "kincoregui/tray/ITrayAvailability.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {
class IKinematicInstrument;
class ITestActionTray;
} // namespace KV_COMMON

namespace KV_COMMONGUI {

class ORVANTA_EXPORT TrayAvailabilityRules : public ITrayAvailability {
public:
    TrayAvailabilityRules(KV_COMMON::IKinematicInstrument* instrument, std::uint8_t trayIndex,
                          std::shared_ptr<KV_COMMON::ITestActionTray> tray);

    bool pausePending() override;
    bool availableToAbort() override;
    bool availableToPause() override;
    bool availableToResume() override;
    bool availableToRun() override;

protected:
    KV_COMMON::IKinematicInstrument* m_instrument;
    std::uint8_t m_trayIndex;
    std::shared_ptr<KV_COMMON::ITestActionTray> m_tray;

private:
    bool sensorsReady() const;
};

} // namespace KV_COMMONGUI
