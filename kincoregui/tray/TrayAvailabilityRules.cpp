/*
 * Works out yes-or-no answers from the present state of one tray and its instrument, afresh at
 * each call and with nothing remembered in between. Each public question tests both pointers
 * before it uses them. The run answer is the strictest and goes on to the tube sensors, the
 * control source and the instrument's status.
 */
#include "kincoregui/tray/TrayAvailabilityRules.h"

#include "framework/IControlSource.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/ITestActionTray.h"
#include "kincore/ITubeSensorStatus.h"

namespace KV_COMMONGUI {

TrayAvailabilityRules::TrayAvailabilityRules(KV_COMMON::IKinematicInstrument* instrument, std::uint8_t trayIndex,
                                             std::shared_ptr<KV_COMMON::ITestActionTray> tray)
    : m_instrument(instrument), m_trayIndex(trayIndex), m_tray(std::move(tray)) {}

bool TrayAvailabilityRules::pausePending() { return m_tray && m_instrument && m_tray->pausePending(); }

bool TrayAvailabilityRules::availableToAbort() { return m_tray && m_instrument && m_tray->running(); }

bool TrayAvailabilityRules::availableToPause() {
    return m_tray && m_instrument && m_tray->running() && !m_tray->paused() && !m_tray->pausePending();
}

bool TrayAvailabilityRules::availableToResume() {
    if (!m_tray || !m_instrument || !m_tray->running())
        return false;
    // A tray that has reached its pause must wait until the instrument is not busy there; a pause
    // still pending allows resuming even while it is busy.
    return (m_tray->paused() && !m_instrument->busy(m_trayIndex)) || m_tray->pausePending();
}

// Relies on the caller having checked m_instrument. With no sensors the loop never runs and the
// answer is true, even without a status.
bool TrayAvailabilityRules::sensorsReady() const {
    const auto status = m_instrument->currentStatus();
    const std::uint8_t sensors = m_instrument->numTubeSensors(m_trayIndex);
    for (std::uint8_t sensor = 0; sensor < sensors; ++sensor) {
        const auto state = status ? status->tubeSensorStatus(sensor, m_trayIndex) : nullptr;
        if (!state || !state->learned() || !state->learnedValid())
            return false;
    }
    return true;
}

bool TrayAvailabilityRules::availableToRun() {
    if (!m_tray || !m_instrument)
        return false;
    if (!m_instrument->temperatureCalibrated(m_trayIndex) || !sensorsReady())
        return false;
    // An instrument that cannot tell counts as under computer control.
    if (const auto* control = dynamic_cast<const ORVANTA_CMN::IControlSource*>(m_instrument);
        control && !control->isRemote())
        return false;
    if (m_tray->running() || m_instrument->busy(m_trayIndex))
        return false;
    const auto status = m_instrument->currentStatus();
    // A null status must be caught here too, since sensorsReady lets it through when there are no
    // sensors.
    return status && !status->trayIsBusy(m_trayIndex);
}

} // namespace KV_COMMONGUI
