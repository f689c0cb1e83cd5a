#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Removes a temperature from the test temperatures of the bath's stored test methods: its first
// exact occurrence in each method, the later entries moving down. Methods without it are not
// written.
class FilterMultiTempParamState : public ProcedureState {
public:
    // `temperature` in thousandths of a degree.
    FilterMultiTempParamState(const StateMachineParams& params, std::int32_t temperature);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::int32_t m_temperature;
};

} // namespace E_TLX62
