#include "tlx60/emulator/ProcedureMachine.h"

#include "tlx60/emulator/Instrument.h"
#include "utilities/HVXException.h"

namespace E_TLX62 {

namespace {

// The instrument-wide refusal: the bath named does not exist.
constexpr std::uint32_t kNoSuchBath = 0x8000;

} // namespace

ProcedureMachine::ProcedureMachine(const StateMachineParams& params, std::string name, bool abortable,
                                   std::vector<std::string> allowedNested)
    : StateMachine(std::move(name), params.controller, params.errorQueue, abortable,
                   std::move(allowedNested)),
      m_params(params) {
    // Error codes, the model's keys and the simulated baths know baths 0 and 1 only; a procedure for
    // any other number is refused before it can touch one of them.
    if (params.bath != 0 && params.bath != 1)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("E_TLX62::ProcedureMachine - procedure " +
                                                                  this->name() + " for bath " +
                                                                  std::to_string(params.bath))
                              << HVXCMN::tagErrorCode(kNoSuchBath)
                              << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
}

ProcedureMachine::~ProcedureMachine() = default;

void ProcedureMachine::onFinished() {
    if (m_params.instrument)
        m_params.instrument->popActivity(m_params.bath);
}

} // namespace E_TLX62
