/*
 * Queries a bath's capability word in three phases, each handled in its own step: send the
 * request, poll for the answer, write the result to the model. The word travels from the polling
 * step to the storing step in m_options.
 */
#include "tlx60/emulator/DetermineMicroControllerOptionsState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 2000;
constexpr std::uint16_t kNoAnswer = 0xFFFF;

} // namespace

DetermineMicroControllerOptionsState::DetermineMicroControllerOptionsState(const StateMachineParams& params)
    : ProcedureState(params), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
DetermineMicroControllerOptionsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    switch (m_phase) {
    case Phase::Request:
        m_params.instrument->requestCapabilities(m_params.bath);
        m_timer.setDurationMs(kTimeoutMs);
        m_phase = Phase::Await;
        requestStepNow();
        return stay();
    case Phase::Await:
        // 0xFFFF means no answer yet, so a reported 0 is accepted at once.
        if (const std::uint16_t capabilities = m_params.instrument->getCapabilities(m_params.bath);
            capabilities != kNoAnswer) {
            m_options = capabilities;
            m_phase = Phase::Store;
            requestStepNow();
        } else if (m_timer.expired()) {
            // On a timeout m_options still holds its initial 0, which is then stored like a real
            // answer.
            m_phase = Phase::Store;
            requestStepNow();
        }
        return stay();
    case Phase::Store:
        break;
    }
    try {
        Model& store = model();
        // The key path is built from the top: reset, bath, then board-info key. The order matters
        // because setValue writes at the path selected so far.
        store.resetKeyPath();
        store.selectBath(m_params.bath);
        store.appendKey(Model::kMicroBoardInfoKey);
        store.setValue(Model::valueName(ModelValueId::MicroOptions), m_options);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        queueError(bathCode(kStoreFailed), 0);
    }
    return next;
}

} // namespace E_TLX62
