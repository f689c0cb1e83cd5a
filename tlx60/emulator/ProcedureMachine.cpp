#include "tlx60/emulator/ProcedureMachine.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

ProcedureMachine::ProcedureMachine(const StateMachineParams& params, std::string name, bool abortable,
                                   std::vector<std::string> allowedNested)
    : StateMachine(std::move(name), params.controller, params.errorQueue, abortable,
                   std::move(allowedNested)),
      m_params(params) {}

ProcedureMachine::~ProcedureMachine() = default;

void ProcedureMachine::onFinished() {
    if (m_params.instrument)
        m_params.instrument->popActivity(m_params.bath);
}

} // namespace E_TLX62
