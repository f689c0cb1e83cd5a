#pragma once

// A pure solvent measured as a blank: its averaged flow time, tube constants, density and dynamic
// viscosity are stored as the solvent blank named after the sample (a blank of that name is
// replaced) when the run is valid.
//
// State line, 19 fields: configured, sample identifier, wet tube, the eight criteria fields,
// density, skip wash, use RSD, maximum RSD, target temperature, preheat, two integers carried as
// they were read.

#include "minilx/actions/CPolyViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CPolyBlnkAction : public CPolyViscAction {
public:
    static constexpr unsigned kStrDescription = 595;

    static std::unique_ptr<CPolyBlnkAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    // The blanks go to the application's analysis archive, or to the storage given (tests).
    explicit CPolyBlnkAction(C_Viscometer& instrument, std::shared_ptr<APPCORE::IStateStorage> storage = nullptr);
    ~CPolyBlnkAction() override;

    std::wstring getName() override { return L"miniPX Measure Polymer Solvent Blank Action"; }

protected:
    void WriteState(StateLine& line) override;
    void LoadDefaults() override;
    void StoreDefaults() override;
    void ParseOldState(const std::vector<std::wstring>& tokens) override;
    void ParseState(const std::vector<std::wstring>& tokens) override;
    void ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                       const ViscometerSettings& tube) override;
    void FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) override;

private:
    int m_carried[2]{};
};

} // namespace MINI_LX
