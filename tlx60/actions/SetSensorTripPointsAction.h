#pragma once

#include "framework/ActionDescription.h"
#include "framework/ConfigParameterMap.h"
#include "kincore/TargetBulb.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonServiceAction.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
}

namespace TLX60 {

// Sets the trip points of the sensors of a bath's tube in a fixed procedure: trip points for the
// empty tube ("ST", not kept), pull a sample into the tube ("SP"), let it soak ("TS"), trip points for
// the covered sensors ("ST", kept), re-read the calibration information on firmware above 1.15
// ("QCI"), and wash the tube ("SW"). Waits while the tray is busy after each command. The four values
// it uses are chosen from the instrument's state when the action is made; it offers none of them to
// callers.
class ORVANTA_EXPORT SetSensorTripPointsAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    // Positions of the commands whose values the action sets.
    static constexpr std::size_t INITIAL_TRIPPOINT_CMD_INDEX = 0;
    static constexpr std::size_t PULL_FLUID_CMD_INDEX = 1;
    static constexpr std::size_t THERMAL_SOAK_CMD_INDEX = 2;
    static constexpr std::size_t COVERED_TRIPPOINT_CMD_INDEX = 3;

    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    SetSensorTripPointsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                              std::uint8_t elementIndex);

    // Copies the four values into the commands.
    void refresh() override;

    // None of the action's own values are offered.
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override;

private:
    void LoadCommandVector() override;
    void AssignConfigurableData();
    KV_COMMON::TargetBulb DetermineTargetBulb() const;
    // The command at the position, empty when there is none.
    std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> CommandAt(std::size_t position);

    const std::uint8_t m_elementIndex;
    ORVANTA_CMN::ConfigParameterMap m_ownParameters;
};

} // namespace TLX60
