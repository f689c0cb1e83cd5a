#include "vicompare/CBaseAction.h"

#include "appcore/instruments/ActionWatcher.h"
#include "forwarders/EntryPointForwarders.h"
#include "platform/system/Format.h"
#include "vicompare/ViStrings.h"
#include "viscocommon/ActionException.h"

#include <locale>

namespace VICOMPARE {

void ActionLink::attach(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard lock(m_lock);
    m_watcher = watcher;
    m_context = std::move(context);
    m_running = true;
}

void ActionLink::detach() {
    std::lock_guard lock(m_lock);
    m_watcher = nullptr;
    m_running = false;
}

bool ActionLink::running() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

void ActionLink::finish() {
    // The watcher is told under the lock: an abort on the action's thread waits here until the
    // call is over, so the watcher cannot go away in the middle of it.
    std::lock_guard lock(m_lock);
    ActionWatcher* watcher = m_watcher;
    m_watcher = nullptr;
    m_running = false;
    if (watcher)
        watcher->actionFinished(m_context);
}

CBaseAction::CBaseAction(ViscometerInstrument& instrument, unsigned descriptionId)
    : m_instrument(instrument), m_descriptionId(descriptionId) {}

CBaseAction::~CBaseAction() {
    m_link->detach();
}

std::wstring CBaseAction::getDescription() {
    return moduleString(m_descriptionId);
}

void CBaseAction::abort() {
    m_link->finish();
}

void CBaseAction::begin(ActionWatcher* watcher, std::wstring context) {
    if (m_link->running()) {
        ExceptionInfo info;
        info.reason = platform::format::formatW(std::locale::classic(), moduleString(kActionRunningString),
                                                getName());
        throw ActionException(info);
    }
    m_link->attach(watcher, context);
    if (watcher)
        watcher->actionBegun(context);
    // Zero: an open window was brought forward instead, and this action has nothing to wait for.
    if (ExecutePerformCreation(this) == 0)
        m_link->finish();
}

} // namespace VICOMPARE
