#pragma once

// A standard of known relative viscosity measured against a stored solvent blank; the known RV is
// kept beside the measured one.
//
// State line, 21 fields: configured, sample identifier, known RV, wet tube, the eight criteria
// fields, concentration, density, blank name, concentration import path, skip wash, use RSD,
// maximum RSD, target temperature, preheat.

#include "minilx/actions/CPolyViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CPolyKnownAction : public CPolyRVAction {
public:
    static constexpr unsigned kStrDescription = 594;

    static std::unique_ptr<CPolyKnownAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CPolyKnownAction(C_Viscometer& instrument, std::shared_ptr<APPCORE::IStateStorage> storage = nullptr);
    ~CPolyKnownAction() override;

    std::wstring getName() override { return L"miniPX Measure Polymer Known RV Action"; }

protected:
    void WriteState(StateLine& line) override;
    void LoadDefaults() override;
    void ParseOldState(const std::vector<std::wstring>& tokens) override;
    void ParseState(const std::vector<std::wstring>& tokens) override;
    void FillRunSettings(RunSettings& settings) override;

private:
    ViscActionParam<double> m_knownRV;
};

} // namespace MINI_LX
