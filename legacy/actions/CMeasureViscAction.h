#pragma once

// A sample of unknown viscosity: the measurement of CViscAction, known viscosity 0.

#include "legacy/actions/CViscAction.h"

namespace LX_41 {

class ORVANTA_EXPORT CMeasureViscAction : public CViscAction {
public:
    static constexpr unsigned kStrDescription = 604;

    explicit CMeasureViscAction(CTrayViscometer& instrument) : CViscAction(instrument, kStrDescription) {}
    ~CMeasureViscAction() override { StopWorker(); }

    std::wstring getName() override { return L"Measure Viscosity Action"; }
    bool HidesKnownViscosity() const override { return true; }
};

} // namespace LX_41
