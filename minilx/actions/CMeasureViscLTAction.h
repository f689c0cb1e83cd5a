#pragma once

// A sample of unknown kinematic viscosity on a low-temperature MiniLX, measured after one soak stage.
//
// State line, 22 fields: configured, sample identifier, wet tube, the eight criteria fields, target
// temperature, stage count, three soak times, three units, skip wash, use RSD, maximum RSD.

#include "minilx/actions/CLTViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CMeasureViscLTAction : public CLTViscAction {
public:
    static constexpr unsigned kStrDescription = 604;

    static std::unique_ptr<CMeasureViscLTAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CMeasureViscLTAction(C_Viscometer& instrument);
    ~CMeasureViscLTAction() override;

    bool configured() override { return true; }
    std::wstring getName() override { return L"Measure Viscosity LT Action"; }

protected:
    void WriteState(StateLine& line) override { WriteLTState(line, nullptr); }
    void LoadDefaults() override;
    void ParseOldState(const std::vector<std::wstring>& tokens) override { ParseOldLTState(tokens, nullptr); }
    void ParseState(const std::vector<std::wstring>& tokens) override { ParseLTState(tokens, nullptr, 19); }
};

} // namespace MINI_LX
