#pragma once

// A sample of unknown kinematic viscosity at the tube's (or, on a multi-temperature instrument, the
// action's own) test temperature.
//
// State line, 16 fields: configured, sample identifier, wet tube, the eight criteria fields, target
// temperature, skip wash, use RSD, maximum RSD, preheat.

#include "minilx/actions/CViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CMeasureViscAction : public CViscAction {
public:
    static constexpr unsigned kStrDescription = 604;

    static std::unique_ptr<CMeasureViscAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CMeasureViscAction(C_Viscometer& instrument);
    ~CMeasureViscAction() override;

    bool configured() override { return true; }
    std::wstring getName() override { return L"Measure Viscosity Action"; }

protected:
    void WriteState(StateLine& line) override;
    void LoadDefaults() override;
    void ParseOldState(const std::vector<std::wstring>& tokens) override;
    void ParseState(const std::vector<std::wstring>& tokens) override;
    void FillRunSettings(RunSettings& settings) override;
    void PrepareTemperature(ActionRun& run, const RunSettings& settings) override;

    ViscActionParam<double> m_targetTemp;
};

} // namespace MINI_LX
