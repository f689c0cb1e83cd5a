/*
 * Holds what the machines that drive a tube have in common. The constructor settles the tube from
 * the run record and registers for instrument errors, and the destructor takes that registration
 * back. In between, a derived machine reads its tube's state, sorts error codes by owner, reports
 * texts to the watcher and turns a failure into an exception with a full record.
 */
#include "legacy/actions/CTubeStateMachine.h"

#include "appcore/instruments/ActionWatcher.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/record/InstrumentStatus.h"
#include "viscocommon/ActionException.h"

namespace LX_41 {

namespace {
// Folds the tray number into the tube count, also when negative: with two tubes, 3 gives 1.
// Without tubes the answer is 0, which avoids a division by zero.
int TubeOf(ActionRunRecord& record) {
    std::lock_guard lock(record.instrument.Data());
    const int tubes = record.instrument.Data().tubeCount;
    return tubes > 0 ? ((record.trayIndex % tubes) + tubes) % tubes : 0;
}
} // namespace

CTubeStateMachine::CTubeStateMachine(ActionRunRecord& record)
    : m_record(record), m_instrument(static_cast<CTrayViscometer&>(record.instrument)), m_tube(TubeOf(record)),
      m_sample(record.sampleIndex), m_ack(m_instrument), m_time(Now()) {
    m_instrument.AddErrorClient(this);
}

CTubeStateMachine::~CTubeStateMachine() { m_instrument.RemoveErrorClient(this); }

HVXCMN::IClock::TimePoint CTubeStateMachine::Now() const { return m_instrument.Clock().now(); }

CTubeStateMachine::ErrorOwner CTubeStateMachine::OwnerOf(std::uint8_t code) const {
    // The tube bits are tested before the instrument bit, so a code with both belongs to a tube:
    // 0xC0 is thisTube for tube 0 and otherTube for tube 1.
    if (code & CTrayViscometer::TubeErrorBit(m_tube))
        return ErrorOwner::thisTube;
    if (code & CTrayViscometer::TubeErrorBit(1 - m_tube))
        return ErrorOwner::otherTube;
    return (code & CTrayViscometer::kInstrumentErrorBit) ? ErrorOwner::instrument : ErrorOwner::none;
}

std::uint8_t CTubeStateMachine::ReadTubeState(InstrumentStatus& status) {
    m_instrument.GetStatusSnapshot(status);
    return status.tubeStates[std::size_t(m_tube)];
}

void CTubeStateMachine::ReportStatus(const std::wstring& text) {
    if (text.empty())
        return;
    // Held during the call, so the watcher cannot be detached from the record halfway through it.
    std::lock_guard recordGuard(m_record.lock);
    if (m_record.watcher)
        m_record.watcher->actionStatus(m_record.context, text);
}

void CTubeStateMachine::Throw(const std::wstring& reason, bool withBulb) {
    throw ActionException(FailureRecord(reason, withBulb));
}

ExceptionInfo CTubeStateMachine::FailureRecord(const std::wstring& reason, bool withBulb) {
    ExceptionInfo info = m_instrument.TrayErrorRecord(reason, m_tube, m_sample + 1);
    info.archived = true;
    if (withBulb)
        m_instrument.SetTubeFlags(m_tube, [&](ViscometerSettings& tube) { info.bulb = tube.bulbInUse; });
    CBaseAction* action = nullptr;
    {
        std::lock_guard recordGuard(m_record.lock);
        action = m_record.action;
    }
    // Outside the record lock: abort() takes the action lock before it. The action outlives its
    // worker, whose destructor joins it.
    if (action)
        info.sampleID = action->getSampleID();
    return info;
}

} // namespace LX_41
