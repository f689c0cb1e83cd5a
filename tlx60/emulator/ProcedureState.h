#pragma once

#include "tlx60/emulator/IClock.h"
#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureTimer.h"
#include "tlx60/emulator/State.h"
#include "tlx60/emulator/StateMachineParams.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

class Model;

// The base of the states of the emulated procedures: start states act once and advance, do states
// act once and advance, wait states poll the instrument and stay until their condition holds, their
// time-out expires or the procedure is aborted. Runs on the emulator thread only.
class ORVANTA_EXPORT ProcedureState : public E_TLX60::State {
public:
    ~ProcedureState() override;

protected:
    explicit ProcedureState(const StateMachineParams& params, std::uint8_t opCode = kNoOperation,
                            std::uint16_t value = kNoValue);

    IClock& clock() const;
    // The state's error code for a number below 0x1000, composed with its bath.
    std::uint16_t bathCode(std::uint16_t number) const;
    // Records the error (with its fatal class) and answers the empty pointer that ends the procedure.
    std::shared_ptr<E_TLX60::State> finishWith(std::uint32_t code, std::uint32_t level);
    std::shared_ptr<E_TLX60::State> stay() { return shared_from_this(); }

    // A timer on the instrument's clock that has the procedure stepped again at its deadline.
    ProcedureTimer makeTimer() const;

    // Seconds counter: countDown and countUp move the countdown by the whole seconds elapsed since
    // it was last brought up to date (the first call only starts counting).
    void setCountdown(std::int32_t seconds);
    void countDown();
    void countUp();
    // Has the procedure stepped again at once, so that a changed status is published without delay.
    void requestStepNow();

    // The state's model over the instrument's key, built at its first use (building one writes the
    // missing defaults). Model failures raise HVXCMN::HVXException.
    Model& model();
    // The bath's stored temperature settings, completed with the offset and calibrated flag stored
    // for their temperature; false when any of the settings is missing.
    bool readBathSettings(BathSettings& settings);
    // Stores units, temperature, tolerance and TE coolers state.
    void writeBathSettings(const BathSettings& settings);
    // Leaves an entry for the host without ending the procedure.
    void queueError(std::uint16_t code, std::uint32_t level);

    const StateMachineParams m_params;

private:
    void count(std::int32_t direction);

    std::unique_ptr<Model> m_model;
};

} // namespace E_TLX62
