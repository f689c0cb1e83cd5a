#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonServiceAction.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
class IActionWatcher;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Calibrates a bath's temperature against a reference thermometer: sends the offset that makes the
// bath's reading equal the reference ("TO") and reads back the bath temperature table ("QBT"). The
// offset is computed at the start of every run from the newest status: the offset in force plus the
// bath's reading minus the reference (degrees Celsius). Waits while the tray is busy; offers no
// parameters.
class ORVANTA_EXPORT TemperatureCalibrationAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        double referenceTemp, std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    TemperatureCalibrationAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                 double referenceTemp, std::uint8_t elementIndex);

    // Takes effect at the next run; ignored while the action runs. Any thread.
    void setReferenceTemp(double referenceTemp);

    // A run without a live status of the bath (none yet, or the link lost) ends with an error before
    // anything is sent: the offset would be computed from no reading or a stale one.
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override;

private:
    void LoadCommandVector() override;
    void UpdateOffset(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command);

    std::atomic<double> m_referenceTemp;
    const std::uint8_t m_elementIndex;
};

} // namespace TLX60
