/*
 * Holds one printer callback for the whole process and, when the print action is run, calls it
 * with the action's instrument. SetSettingsPrinter and edit share the callback under
 * g_printerLock, so registration has to come before the first edit for anything to be printed.
 */
#include "minilxgui/config/CPrintConfigAction.h"

#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"

#include <mutex>

namespace MINI_LX {

namespace {

std::mutex g_printerLock;
CPrintConfigAction::SettingsPrinter g_printer;

} // namespace

void CPrintConfigAction::SetSettingsPrinter(SettingsPrinter printer) {
    std::lock_guard lock(g_printerLock);
    g_printer = std::move(printer);
}

std::unique_ptr<CPrintConfigAction> CPrintConfigAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CPrintConfigAction>(instrument);
}

CPrintConfigAction::CPrintConfigAction(C_Viscometer& instrument)
    : CBaseAction(instrument, kDescription), m_viscometer(instrument) {}

std::wstring CPrintConfigAction::getDescription() { return ModuleString(kDescription); }

bool CPrintConfigAction::edit() {
    if (!UserMayApply())
        return false;
    // The callback is copied under the lock and called after its release, so a print dialog left
    // open does not block SetSettingsPrinter.
    SettingsPrinter printer;
    {
        std::lock_guard lock(g_printerLock);
        printer = g_printer;
    }
    return printer && printer(m_viscometer);
}

} // namespace MINI_LX
