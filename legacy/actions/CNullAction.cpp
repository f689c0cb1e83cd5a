/*
 * Fills the action interface where there is nothing to run: begin() calls the watcher back on the
 * caller's own thread, with no worker, and m_lock guards the text and flags.
 */
#include "legacy/actions/CNullAction.h"
#include "legacy/protocol/LegacyTexts.h"

#include "appcore/instruments/ActionWatcher.h"

namespace LX_41 {

namespace {
constexpr unsigned kStrNoAction = 36000;
} // namespace

std::wstring CNullAction::getDescription() { return LoadLegacyString(kStrNoAction); }

void CNullAction::begin(ActionWatcher* watcher, std::wstring context) {
    // Both callbacks come before the lock, so begin() holds no action lock while the watcher runs.
    if (watcher) {
        watcher->actionBegun(context);
        watcher->actionFinished(context);
    }
    std::lock_guard guard(m_lock);
    // Nothing in the class clears this again.
    m_disabled = true;
}

bool CNullAction::configured() {
    std::lock_guard guard(m_lock);
    return m_configured;
}

bool CNullAction::disabled() {
    std::lock_guard guard(m_lock);
    return m_disabled;
}

std::wstring CNullAction::getSampleID() {
    std::lock_guard guard(m_lock);
    return m_text;
}

void CNullAction::setSampleID(std::wstring sampleID) {
    std::lock_guard guard(m_lock);
    m_text = std::move(sampleID);
}

} // namespace LX_41
