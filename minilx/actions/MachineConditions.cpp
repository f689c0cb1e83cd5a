/*
 * Decides from the viscometer's status byte whether a wait may end; the tests mask the ready or
 * equilibrating bit of a byte fetched anew on every call.
 */
#include "minilx/actions/MachineConditions.h"

#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

namespace {
// The cast is unchecked, so the run's instrument must be a C_Viscometer.
std::uint8_t StatusOf(ActionRun& run) { return static_cast<C_Viscometer&>(run.instrument).GetInstrumentStatus(); }
} // namespace

bool CInstrReadyCondition::isMet(ActionRun& run) { return (StatusOf(run) & C_Viscometer::kStatusReady) != 0; }

bool CInstrEquilibratingCondition::isMet(ActionRun& run) {
    const std::uint8_t status = StatusOf(run);
    return (status & kStatusEquilibrating) || (m_orReady && (status & C_Viscometer::kStatusReady));
}

bool CInstrReadyOrInstrEquilibratingCondition::isMet(ActionRun& run) {
    const std::uint8_t status = StatusOf(run);
    return (status & C_Viscometer::kStatusReady) ||
           (!m_readyOnly && (status & CInstrEquilibratingCondition::kStatusEquilibrating));
}

} // namespace MINI_LX
