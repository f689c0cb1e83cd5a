/*
 * Supplies a tray action that does no work but takes time: running it reports the start to the
 * watcher, waits for the set run time and reports the finish. The status moves from running to
 * completed under a mutex, so other threads can poll it meanwhile. Configuration, pausing and
 * error reporting are answered with fixed neutral values.
 */
#include "kincore/NullAction.h"

#include "framework/HostClock.h"

#include "framework/ErrorInfo.h"
#include "framework/IActionWatcher.h"
#include "kincore/KincoreStrings.h"

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>

namespace KV_COMMON {

namespace {

// The longest sleep between two interruption points of a run.
constexpr std::chrono::milliseconds kRunSlice{50};

} // namespace

namespace {
namespace nullaction {
// A fixed name that does not depend on the loaded language, unlike the display name and
// description.
constexpr const wchar_t* kName = L"Null Action";
constexpr unsigned kDisplayNameId = 400;
constexpr unsigned kDescriptionId = 401;
} // namespace nullaction
} // namespace

// Reads the texts from the resources on each call; an instance calls it once, at construction, and
// keeps the result.
ORVANTA_CMN::ActionDescription NullAction::actionDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(nullaction::kDescriptionId),
        .extraText2 = {},
        .name = nullaction::kName,
        .displayName = LoadKincoreString(nullaction::kDisplayNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = 0,
    };
}

// The arguments are ignored, as the action needs neither instrument, method nor archive; the
// signature still has to take them.
std::shared_ptr<ORVANTA_CMN::IAction> NullAction::create(IKinematicInstrument&, std::shared_ptr<ITestMethod>,
                                                         std::shared_ptr<ORVANTA_CMN::IArchive>, std::uint8_t,
                                                         const std::wstring&) {
    return std::make_shared<NullAction>();
}

NullAction::NullAction() : NullAction(kRunTime) {}

// A run time of zero or below makes the run complete without waiting.
NullAction::NullAction(std::chrono::milliseconds runTime)
    : m_description(actionDescription()), m_runTime(runTime) {}

NullAction::~NullAction() = default;

// Does not shorten a run under way; only interrupting its thread does.
void NullAction::abort() {}

const ORVANTA_CMN::ActionDescription& NullAction::description() const {
    return m_description;
}

// Becomes true once a run has completed.
bool NullAction::disabled() const {
    return status() == ORVANTA_CMN::ActionCompleted;
}

std::shared_ptr<ORVANTA_CMN::ErrorInfo> NullAction::error() const {
    return nullptr;
}

std::wstring NullAction::getContext() const {
    return {};
}

std::wstring NullAction::getID() const {
    return {};
}

bool NullAction::mustConfigure() const {
    return false;
}

void NullAction::refresh() {}

bool NullAction::rerunAfterSignalPause() const {
    return false;
}

void NullAction::run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) {
    // The watcher is optional; without one the run only updates the status.
    if (watcher)
        watcher->onActionBegin(context);
    SetStatus(ORVANTA_CMN::ActionRunning);
    // On the host clock, so that a test in virtual time does not wait in real time; in slices with
    // an interruption point after each, so that stopping the tray's thread ends the wait.
    ORVANTA_CMN::HostPause pause;
    // A run time of 120 ms sleeps 50, 50 and 20 ms; the minimum keeps the last slice from
    // overshooting.
    for (std::chrono::milliseconds left = m_runTime; left.count() > 0; left -= kRunSlice) {
        pause.sleepFor(std::min(left, kRunSlice), [] { return false; });
        // An interruption leaves by exception, so the completed status and the finish report below
        // are then skipped.
        boost::this_thread::interruption_point();
    }
    // Set before the watcher is told, so a watcher that asks for the status on finish already
    // reads completed.
    SetStatus(ORVANTA_CMN::ActionCompleted);
    if (watcher)
        watcher->onActionFinish(context);
}

void NullAction::setContext(const std::wstring&) {}

void NullAction::setID(const std::wstring&) {}

// Declines the pause request; the wait simply goes on.
bool NullAction::signalPause() {
    return false;
}

// Returns a copy taken under the lock, which may be outdated as soon as it is read.
ORVANTA_CMN::ActionStatus NullAction::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

// The lock is released before returning, so the run never holds it while sleeping or calling the
// watcher.
void NullAction::SetStatus(ORVANTA_CMN::ActionStatus status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

} // namespace KV_COMMON
