#pragma once

// What the "Select Trays" dialogs ask of each tray: whether it may now be run, paused, resumed or
// aborted, and whether a pause after the current sample is pending. A group answers through its
// instruments (InstrumentTrayAvailability); the kinematic tray manager answers through its pages.
// GUI thread.

#include "platform/system/Export.h"

class ViscometerInstrument;

namespace APPCORE {

class ORVANTA_EXPORT ITrayAvailability {
public:
    virtual ~ITrayAvailability() = default;
    virtual bool pausePending() = 0;
    virtual bool availableToAbort() = 0;
    virtual bool availableToPause() = 0;
    virtual bool availableToResume() = 0;
    virtual bool availableToRun() = 0;
};

// One tray of an instrument, asked through the instrument's own tray questions.
class ORVANTA_EXPORT InstrumentTrayAvailability : public ITrayAvailability {
public:
    InstrumentTrayAvailability(ViscometerInstrument& instrument, int tray) : m_instrument(instrument), m_tray(tray) {}
    bool pausePending() override;
    bool availableToAbort() override;
    bool availableToPause() override;
    bool availableToResume() override;
    bool availableToRun() override;

private:
    ViscometerInstrument& m_instrument;
    int m_tray;
};

} // namespace APPCORE
