#pragma once

// A polymer solution measured against a stored solvent blank or the unity reference; its ARV factor
// (multiplied, or divided by) goes into the row for the reports.
//
// State line, 22 fields: configured, sample identifier, wet tube, the eight criteria fields,
// concentration, density, blank name, concentration import path, ARV factor, multiply ARV, skip
// wash, use RSD, maximum RSD, target temperature, preheat.

#include "minilx/actions/CPolyViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CPolyvaneAction : public CPolyRVAction {
public:
    static constexpr unsigned kStrDescription = 593;

    static std::unique_ptr<CPolyvaneAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CPolyvaneAction(C_Viscometer& instrument, std::shared_ptr<APPCORE::IStateStorage> storage = nullptr);
    ~CPolyvaneAction() override;

    std::wstring getName() override { return L"miniPX Measure Polymer Viscosity Action"; }

protected:
    void WriteState(StateLine& line) override;
    void LoadDefaults() override;
    void StoreDefaults() override;
    void ParseOldState(const std::vector<std::wstring>& tokens) override;
    void ParseState(const std::vector<std::wstring>& tokens) override;
    void FillRunSettings(RunSettings& settings) override;
    void FillArvColumn(Sample& sample, const RunSettings& settings) override;
    bool HasZeroArvFactor() const override { return m_arvFactor.value == 0.0; }

private:
    void LastArv();

    ViscActionParam<double> m_arvFactor{1.0};
    ViscActionParam<bool> m_multiplyArv{true};
};

} // namespace MINI_LX
