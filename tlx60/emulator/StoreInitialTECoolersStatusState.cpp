/*
 * Records in the bath settings whether the coolers are on, in one execution: it reads the
 * settings, combines a capability and a status bit, and writes them back.
 */
#include "tlx60/emulator/StoreInitialTECoolersStatusState.h"

#include "tlx60/emulator/ErrorEntry.h"
#include "tlx60/emulator/Instrument.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

namespace E_TLX62 {

namespace {

constexpr std::uint16_t kCoolersFitted = 1;   // capability bit
constexpr std::uint16_t kCoolersOn = 1u << 3; // status bit

} // namespace

StoreInitialTECoolersStatusState::StoreInitialTECoolersStatusState(const StateMachineParams& params)
    : ProcedureState(params) {}

std::shared_ptr<E_TLX60::State>
StoreInitialTECoolersStatusState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    const auto record = [this](std::uint16_t code, std::uint32_t level) {
        // Only the state's error fields change; execute() still returns next, and the machine
        // reads these fields only when a state returns an empty pointer.
        m_errorCode = code;
        m_errorLevel = level;
        m_fatal = E_TLX60::isFatalErrorCode(code);
    };
    try {
        BathSettings settings;
        if (!readBathSettings(settings)) {
            record(bathCode(kSettingsMissing), 2);
        } else {
            Instrument& instrument = *m_params.instrument;
            const bool fitted = (instrument.getCapabilities(m_params.bath) & kCoolersFitted) != 0;
            // Both bits must be set: capability 1 with status 0x0008 stores 1. Without the
            // capability bit the status word is not read and 0 is stored.
            settings.teCoolersOn = fitted && (instrument.getStatusWord(m_params.bath) & kCoolersOn) ? 1 : 0;
            writeBathSettings(settings);
        }
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        record(bathCode(kStoreFailed), 1);
    }
    return next;
}

} // namespace E_TLX62
