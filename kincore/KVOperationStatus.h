#pragma once

// The progress text of a kinematic instrument's tray, shared by the test and service actions.
// Internal to the library.

#include <cstdint>
#include <string>

namespace KV_COMMON {

class IKinematicInstrumentStatus;

// The tray status of the element, then "(<count>)" while an operation counts, then its elapsed time
// "(mm:ss)" or, from an hour on, "(h:mm:ss)"; empty without a status.
std::wstring FormatOperationStatus(const IKinematicInstrumentStatus* status, std::uint8_t element);

} // namespace KV_COMMON
