#pragma once

// The workers of a tray run and of a wash run, started by CTrayViscometer on threads it owns.

#include <memory>

namespace LX_41 {

class TrayRunRecord;

// Advances the tray and runs its positions' actions one after the other, pausing, resuming and
// ending as the record's events ask; reports to the record's TrayWatcher.
void RunTray(std::shared_ptr<TrayRunRecord> record);
// Washes the tube with a wash action.
void RunWash(std::shared_ptr<TrayRunRecord> record);

} // namespace LX_41
