#pragma once

// The bath conditions the viscosity actions wait for after a new set point: ready, equilibrating
// (optionally ready too), or any status at all.

#include "minilx/actions/CStateMachine.h"

namespace MINI_LX {

class ORVANTA_EXPORT CInstrReadyCondition : public MachineStatusCondition {
public:
    bool isMet(ActionRun& run) override;
};

class ORVANTA_EXPORT CInstrEquilibratingCondition : public MachineStatusCondition {
public:
    static constexpr std::uint8_t kStatusEquilibrating = 0x08;
    explicit CInstrEquilibratingCondition(bool orReady) : m_orReady(orReady) {}
    bool isMet(ActionRun& run) override;

private:
    const bool m_orReady;
};

// Ready, or equilibrating unless readyOnly: the low-temperature training's return to the standby
// temperature, which may already be the set point.
class ORVANTA_EXPORT CInstrReadyOrInstrEquilibratingCondition : public MachineStatusCondition {
public:
    explicit CInstrReadyOrInstrEquilibratingCondition(bool readyOnly) : m_readyOnly(readyOnly) {}
    bool isMet(ActionRun& run) override;

private:
    const bool m_readyOnly;
};

class ORVANTA_EXPORT CInstrAnyCondition : public MachineStatusCondition {
public:
    bool isMet(ActionRun&) override { return true; }
};

} // namespace MINI_LX
