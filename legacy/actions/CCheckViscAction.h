#pragma once

// A check standard of known (certified) viscosity: measured like a sample, its known value stored
// beside the result, and the tube's check-standard counters restarted (samples since the last check
// 0, its date now), by which tray runs tell that a check standard is due.

#include "legacy/actions/CViscAction.h"

namespace LX_41 {

class ORVANTA_EXPORT CCheckViscAction : public CViscAction {
public:
    static constexpr unsigned kStrDescription = 602;
    static constexpr double kDefaultKnownViscosity = 1.0;

    explicit CCheckViscAction(CTrayViscometer& instrument);
    ~CCheckViscAction() override;

    std::wstring getName() override { return L"Check Standard"; }
    // Whether its parameters (the known viscosity above all) were set.
    bool configured() override;

protected:
    void LoadTubeDefaults(int tray) override;
    void ComputeResult(Sample& sample, const DeterminationSelection* selection, const EffluxTimeList& list,
                       const DropCriteria& criteria, ViscometerSettings& tube) override;
};

} // namespace LX_41
