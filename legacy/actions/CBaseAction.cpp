#include "legacy/actions/CBaseAction.h"

#include "appcore/instruments/ActionWatcher.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Format.h"
#include "platform/system/Messages.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <chrono>
#include <cwchar>
#include <system_error>
#include <utility>

namespace LX_41 {

using namespace std::chrono_literals;

namespace {
// How long a worker without a window waits for an abort before it reports the end.
constexpr auto kAbortGrace = 100ms;
// How often the worker looks whether the action's window still exists.
constexpr auto kWindowCheck = 500ms;
} // namespace

ActionContext ParseActionContext(const std::wstring& context) {
    ActionContext parsed;
    const auto comma = context.find(L',');
    if (comma == std::wstring::npos)
        return parsed;
    parsed.hasComma = true;
    parsed.trayNumber = int(std::wcstol(context.c_str(), nullptr, 10));
    parsed.sampleIndex = int(std::wcstol(context.c_str() + comma + 1, nullptr, 10));
    return parsed;
}

CBaseAction::CBaseAction(CTrayViscometer& instrument, unsigned descriptionId)
    : m_instrument(instrument), m_trays(&instrument), m_descriptionId(descriptionId) {}

CBaseAction::CBaseAction(C_Viscometer& instrument, unsigned descriptionId)
    : m_instrument(instrument), m_trays(nullptr), m_descriptionId(descriptionId) {}

CBaseAction::~CBaseAction() { StopWorker(); }

void CBaseAction::StopWorker() {
    abort();
    std::thread worker;
    {
        std::lock_guard guard(m_lock);
        worker = std::move(m_worker);
    }
    // Actions are deleted by their holders (trays, menus, tray runs), never by their own worker.
    if (worker.joinable())
        worker.join();
}

void CBaseAction::abort() {
    ActionWatcher* watcher = nullptr;
    std::wstring context;
    {
        std::lock_guard guard(m_lock);
        if (!m_run)
            return;
        {
            std::lock_guard recordGuard(m_run->lock);
            watcher = std::exchange(m_run->watcher, nullptr);
            m_run->action = nullptr;
            context = m_run->context;
        }
        m_run->stop();
        m_run.reset();
    }
    if (watcher)
        watcher->actionFinished(context);
}

ExceptionInfo CBaseAction::ErrorRecord(const std::wstring& reason, const std::wstring& context) {
    ExceptionInfo info;
    info.reason = reason;
    info.source = &m_instrument;
    info.instrumentType = m_instrument.getType();
    info.instrument = m_instrument.getName();
    info.sampleID = getSampleID();
    info.technician = m_instrument.Services().userName();
    const ActionContext parsed = ParseActionContext(context);
    if (parsed.hasComma) {
        const int trays = m_instrument.getTrayCount();
        const int index = ((parsed.trayNumber % trays) + trays) % trays;
        info.tray = index + 1;
        info.sample = parsed.sampleIndex + 1;
        info.tubeID = m_instrument.getTrayName(index);
    }
    return info;
}

void CBaseAction::ThrowActionError(unsigned stringId, const std::wstring& context) {
    throw ActionException(ErrorRecord(
        platform::format::formatW(std::locale::classic(), LoadLegacyString(stringId), getName()), context));
}

void CBaseAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    if (m_run)
        ThrowActionError(kStrRunning, context);
    StartWorker(std::make_shared<ActionRunRecord>(m_instrument, watcher, this, std::move(context)));
}

void CBaseAction::StartWorker(std::shared_ptr<ActionRunRecord> record) {
    // The previous worker may still be winding down and want this action's lock (or wait for the
    // GUI thread, which waits for the tray lock our caller may hold): the new worker joins it.
    auto previous = std::make_shared<std::thread>(std::move(m_worker));
    m_run = record;
    m_lastRun = record;
    record->workerStarting();
    try {
        m_worker = std::thread([this, record, previous] {
            if (previous->joinable())
                previous->join();
            RunWorker(record);
            record->workerEnded();
        });
    } catch (const std::system_error&) {
        m_worker = std::move(*previous);
        record->workerEnded();
        const std::wstring context = record->context;
        m_run.reset();
        ThrowActionError(kStrCouldNotStart, context);
    }
}

std::shared_ptr<ActionRunRecord> CBaseAction::LastRun() {
    std::lock_guard guard(m_lock);
    return m_lastRun;
}

void CBaseAction::EndRun(const std::shared_ptr<ActionRunRecord>& record) {
    // The action is no longer running when its watcher hears that it finished, so that the watcher
    // may begin it again at once (a tray's second advance). The record lock is released before the
    // action lock is taken: abort() takes them the other way; an abort in between reports the end
    // itself and detaches the watcher.
    bool attached = false;
    {
        std::lock_guard recordGuard(record->lock);
        attached = record->action != nullptr;
    }
    if (attached) {
        std::lock_guard guard(m_lock);
        if (m_run == record)
            m_run.reset();
    }
    std::lock_guard recordGuard(record->lock);
    if (record->watcher)
        record->watcher->actionFinished(record->context);
    record->watcher = nullptr;
    record->action = nullptr;
}

void CBaseAction::RunWorker(const std::shared_ptr<ActionRunRecord>& record) {
    bool attached = false;
    {
        std::lock_guard recordGuard(record->lock);
        if (record->watcher)
            record->watcher->actionBegun(record->context);
        attached = record->action != nullptr;
    }
    // Not under the run lock: the GUI thread may abort this action before it makes the window, and
    // abort takes that lock. A window made after an abort is closed below.
    long window = 0;
    if (attached)
        window = m_instrument.Services().performCreation(*this);
    auto* handle = reinterpret_cast<platform::messages::Window>(static_cast<std::intptr_t>(window));
    bool stopped = false;
    while (handle && platform::messages::isWindow(handle) && !stopped)
        stopped = !record->sleepUntil(m_instrument.Clock().now() + kWindowCheck);
    if (!stopped)
        stopped = !record->sleepUntil(m_instrument.Clock().now() + kAbortGrace);
    if (stopped) {
        // Aborted: the window is closed by its own thread.
        if (handle && platform::messages::isWindow(handle))
            platform::messages::postMessage(handle, platform::messages::WM_CLOSE, 0, 0);
        return;
    }
    EndRun(record);
}

bool CBaseAction::edit() {
    if (running()) {
        m_instrument.Services().reportError(ErrorRecord(
            platform::format::formatW(std::locale::classic(), LoadLegacyString(kStrRunning), getName()), {}));
        return false;
    }
    if (!UserMayApply()) {
        // The menus offer every configuration to every user: one whose level does not allow this one
        // hears why nothing opens.
        m_instrument.Services().tellUser(
            platform::format::formatW(std::locale::classic(), LoadLegacyString(kStrLevelTooLow), getDescription()));
        return false;
    }
    return true;
}

bool CBaseAction::UserMayApply() {
    return m_instrument.Services().userLevel() >= m_instrument.GetRequiredLevel(getName());
}

bool CBaseAction::configured() {
    std::lock_guard guard(m_lock);
    return m_configured;
}

void CBaseAction::SetConfigured(bool configured) {
    std::lock_guard guard(m_lock);
    m_configured = configured;
}

void CBaseAction::SetDisabled(bool disabled) {
    std::lock_guard guard(m_lock);
    m_disabled = disabled;
}

bool CBaseAction::disabled() {
    std::lock_guard guard(m_lock);
    return m_disabled;
}

std::wstring CBaseAction::getDescription() { return LoadLegacyString(m_descriptionId); }

std::wstring CBaseAction::getSampleID() {
    std::lock_guard guard(m_lock);
    return m_sampleID;
}

bool CBaseAction::running() {
    std::lock_guard guard(m_lock);
    return m_run != nullptr;
}

void CBaseAction::setSampleID(std::wstring sampleID) {
    std::lock_guard guard(m_lock);
    m_sampleID = std::move(sampleID);
}

} // namespace LX_41
