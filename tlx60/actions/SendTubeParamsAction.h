#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonConfigAction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Edits the tube of a bath (classification "Tube"): a run sends the tube record ("PU") and reads it
// back ("QPU"). What depends on the tube follows only when it changed: a new tube type re-sends the
// bath's default wash block ("PW", "QPW") and default test method ("SM") as the driver holds them; a
// new tube serial number re-reads the calibration and method tables ("QCI", "QPM", firmware above
// 1.15). The commands are made afresh at every run, and the tube type and serial number are compared
// with those the driver held when the run began.
class ORVANTA_EXPORT SendTubeParamsAction final : public CommonConfigAction {
    struct ConstructionKey {};

public:
    // calibrationFlag: true when newly calibrated constants are sent.
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        bool calibrationFlag, std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    SendTubeParamsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument, bool calibrationFlag,
                         std::uint8_t elementIndex);

    // Replaces the edited copies by fresh copies of the driver's parameters.
    void refresh() override;

private:
    void LoadCommandVector() override;
    // Skips the commands whose dependency did not change.
    bool ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override;
    // Fills the command from fresh copies of the driver's parameters of the classification.
    void SetSpecialParameterData(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command,
                                 const std::wstring& classification);
    // The driver's parameter of the bath as text; empty when it has none.
    std::wstring DriverValue(const std::wstring& key) const;
    static std::shared_ptr<ORVANTA_CMN::IConfigParameter>
    GetConfigParameter(const std::wstring& name,
                       const std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& parameters);

    const std::uint8_t m_elementIndex;
    const bool m_calibrationFlag;
    std::wstring m_savedTubeType;
    std::wstring m_savedTubeSerialNumber;
};

} // namespace TLX60
