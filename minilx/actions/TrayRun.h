#pragma once

// The workers of the MiniLX's tray run and wash run, started by CTrayViscometer on threads it owns.

#include <memory>

namespace LX_41 {
class TrayRunRecord;
}

namespace MINI_LX {

// Brings the tray in (motorised tray), then runs the positions' actions one after the other,
// pausing, resuming and ending as the record's events ask; reports to the record's TrayWatcher.
void RunTray(std::shared_ptr<LX_41::TrayRunRecord> record);
// Washes the tube once with the module's wash action.
void RunWash(std::shared_ptr<LX_41::TrayRunRecord> record);

} // namespace MINI_LX
