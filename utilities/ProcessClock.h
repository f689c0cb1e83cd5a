#pragma once

#include "utilities/IClock.h"

#include <memory>

namespace HVXCMN {

// The clock of the process's simulated instruments and of the host side's waits on them (the
// emulators' hardware and procedures, the simulated serial ports, the links' polls and reply
// time-outs, the actions' status pauses), unless a test gave one of them a clock of its own: the
// steady clock, or the clock installed for the whole process. A test that drives the program or a
// module with its simulators in virtual time installs a ManualClock here before the modules make
// their ports and instruments, and moves it on (docs/architecture.md, "Virtual time"). Each user
// takes the clock when it is made. Any thread.
ORVANTA_EXPORT std::shared_ptr<IClock> processClock();
// Null sets the steady clock back.
ORVANTA_EXPORT void setProcessClock(std::shared_ptr<IClock> clock);

} // namespace HVXCMN
