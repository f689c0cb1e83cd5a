/*
 * Copies a driver error field by field into an exception record and reports it to the instrument
 * manager, if there is one.
 */
#include "tlx60gui/InterimErrorLogger.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "framework/ErrorInfo.h"
#include "viscocommon/ActionException.h"

namespace TLX60 {

void InterimErrorLogger::logError(std::shared_ptr<ORVANTA_CMN::ErrorInfo> error) {
    if (!error)
        return;
    ExceptionInfo info;
    info.source = m_instrument.load();
    info.reason = error->message;
    info.level = static_cast<std::int32_t>(error->level);
    // A special time is no calendar date and cannot be converted, so the record then keeps its
    // initial timestamp.
    if (!error->timeStamp.is_special())
        info.timestamp = OleDateTime::fromPtime(error->timeStamp);
    info.instrumentType = error->instrumentType;
    info.instrument = error->instrumentID;
    info.tray = error->tray;
    info.sample = error->sample;
    info.bulb = static_cast<std::uint8_t>(error->bulb);
    info.sampleID = error->sampleID;
    info.technician = error->technician;
    info.auxiliary = error->auxNumber;
    info.archived = true;
    ActionException exception(info);
    // The exception lives on this stack frame, so the pointer is valid only until logError
    // returns.
    if (InstrumentManager* manager = GetInstrumentManager())
        manager->reportError(&exception);
}

} // namespace TLX60
