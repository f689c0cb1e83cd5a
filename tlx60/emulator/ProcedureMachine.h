#pragma once

#include "tlx60/emulator/StateMachine.h"
#include "tlx60/emulator/StateMachineParams.h"

#include <string>
#include <vector>

namespace E_TLX62 {

// The base of the emulated firmware procedures: a machine named after its class, built completely
// by its constructor, that tells the instrument when it ends.
class ORVANTA_EXPORT ProcedureMachine : public E_TLX60::StateMachine {
public:
    ~ProcedureMachine() override;

    // Removes the procedure from its bath's list of running procedures.
    void onFinished() override;

    const StateMachineParams& params() const { return m_params; }

protected:
    ProcedureMachine(const StateMachineParams& params, std::string name, bool abortable,
                     std::vector<std::string> allowedNested = {});

    const StateMachineParams m_params;
};

} // namespace E_TLX62
