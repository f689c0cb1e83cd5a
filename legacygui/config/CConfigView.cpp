/*
 * Runs the common life of a two-tube settings view: creation, the periodic permission check,
 * commands with an awaited answer, storing and closing. A derived view supplies the pages and
 * usually its own ApplyChanges, in which SendHoldingClock wraps the SendAndWait and Pause calls so
 * that they share m_sleeper. Failures do not come up as exceptions or message boxes here but go to
 * the error monitor through ReportToMonitor.
 */
#include "legacygui/config/CConfigView.h"

#include "appcore/frames/CChildFrame.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/ShowHelp.h"
#include "utilities/IClock.h"
#include "viscocommon/ExceptionInfo.h"

#include <chrono>
#include <filesystem>
#include <locale>

namespace LX_41 {

namespace ui = platform::ui;

void ShowModuleHelp(const std::wstring& topic) {
    // With the error code overload a failed lookup gives an empty folder instead of an exception.
    std::error_code error;
    const std::wstring folder = std::filesystem::current_path(error).wstring();
    ui::showHelp(folder + L"\\" + topic);
}

double FirmwareVersion(CTrayViscometer& driver) {
    std::wstring text;
    {
        std::lock_guard lock(driver.Data());
        text = driver.Data().firmwareVersion;
    }
    // A scale of 0 means the point has not been met yet; after it, scale is the weight of the next
    // digit. "01.02" runs 0, 1, then adds 0 * 0.1 and 2 * 0.01. Spaces are skipped, and a second
    // point or another character ends the reading.
    double value = 0, scale = 0;
    for (wchar_t ch : text) {
        if (ch == L'.' && scale == 0) {
            scale = 0.1;
        } else if (ch >= L'0' && ch <= L'9') {
            if (scale == 0) {
                value = value * 10 + (ch - L'0');
            } else {
                value += (ch - L'0') * scale;
                scale /= 10;
            }
        } else if (ch != L' ') {
            break;
        }
    }
    return value;
}

CConfigView::CConfigView(CTrayViscometer& instrument, std::wstring actionName, unsigned titleId)
    : KV_COMMONGUI::CConfigView(static_cast<ViscometerInstrument&>(instrument), ModuleString(titleId),
                                TemplateForLanguage(149, 6004)),
      m_driver(instrument), m_actionName(std::move(actionName)) {}

bool CConfigView::CreateView(CChildFrame* frame) {
    if (!Create(frame))
        return false;
    {
        ModuleResourceScope resources;
        for (int tube = 0; tube < 2; ++tube) {
            m_titles.push_back(platform::format::formatW(std::locale::classic(), ModuleString(kStrTubeTitle), tube + 1));
            ConfigSheet().AddPage(Page(tube).get());
            ConfigSheet().SetPageTitle(tube, m_titles.back());
        }
        // Both pages are made once, so that each holds its controls from the start.
        ConfigSheet().SetActivePage(1);
        ConfigSheet().SetActivePage(0);
    }
    m_timerRunning = SetTimer(kRefreshTimer, kRefreshMs) != 0;
    // Sets OK and the banner at once instead of leaving them wrong until the first tick a second
    // later.
    OnRefresh();
    return true;
}

bool CConfigView::UserMayChange() const {
    const int required = m_driver.GetRequiredLevel(m_actionName);
    return m_driver.Services().userLevel() >= required && (m_driver.GetStatusFlags() & CTrayViscometer::kStatusLocalMode) == 0;
}

// The banner follows the user's level alone: in local mode a user of sufficient level finds OK
// disabled but sees no security banner.
void CConfigView::OnRefresh() {
    UpdateWindowCaption();
    const bool levelOk = m_driver.Services().userLevel() >= m_driver.GetRequiredLevel(m_actionName);
    if (UserMayChange())
        EnableOKBtn();
    else
        DisableOKBtn();
    if (levelOk)
        HideSecurityBanner();
    else
        ShowSecurityBanner();
}

void CConfigView::OnTimer(ui::UINT_PTR id) {
    if (id == kRefreshTimer)
        OnRefresh();
}

void CConfigView::OnDestroy() {
    if (m_timerRunning)
        KillTimer(kRefreshTimer);
    m_timerRunning = false;
    KV_COMMONGUI::CConfigView::OnDestroy();
}

// Any index other than 1 counts as the first tube, so the result can index the two pages directly.
int CConfigView::ActiveTube() { return ConfigSheet().GetActiveIndex() == 1 ? 1 : 0; }

void ReportToMonitor(C_Viscometer& driver, const std::wstring& reason) {
    ExceptionInfo info;
    info.source = &driver;
    info.reason = reason;
    info.level = 0;
    info.technician = driver.Services().userName();
    info.instrumentType = driver.getType();
    info.instrument = driver.getName();
    driver.Services().reportError(info);
}

bool CConfigView::SendAndWait(const std::function<bool(CommandClient*)>& send, const std::wstring& code,
                              unsigned refusalId) {
    using namespace std::chrono;
    // The acknowledgement is compared without the command's first letter: "CPR" waits for "PR".
    // The code must not be empty, or substr throws.
    const std::wstring expected = code.substr(1);
    // The time-out runs on the driver's clock, as the waits do: a deadline on another clock ends
    // early or late against the instrument's.
    HVXCMN::IClock& clock = m_driver.Clock();
    CommandWait wait(m_driver);
    // Fixed before the send, so time spent sending counts against the time-out and foreign answers
    // do not extend it.
    const auto deadline = clock.now() + milliseconds(m_driver.GetCommandTimeout());
    CommandWait::Outcome outcome = CommandWait::Outcome::refused;
    if (send(&wait)) {
        // Answers of other requests this client may have had do not end the wait.
        do
            outcome = wait.wait(ceil<milliseconds>(std::max(deadline - clock.now(), HVXCMN::IClock::TimePoint::duration(0))),
                                m_sleeper.get());
        while (outcome == CommandWait::Outcome::answered && wait.answer() != expected && clock.now() < deadline);
        if (outcome == CommandWait::Outcome::answered && wait.answer() == expected)
            return true;
        // The last answer belonged to another request, which for this command is the same as no
        // answer.
        if (outcome == CommandWait::Outcome::answered)
            outcome = CommandWait::Outcome::timedOut;
    }
    if (outcome == CommandWait::Outcome::refused)
        Report(ModuleString(refusalId));
    else
        Report(platform::format::formatW(std::locale::classic(), ModuleString(kStrResponseTimeout), code));
    return false;
}

// Uses the sleeper held by SendHoldingClock when there is one and otherwise makes its own for this
// call. The loop sleeps again after an early wake-up and gives up when sleepUntil returns false.
void CConfigView::Pause(std::chrono::milliseconds span) {
    HVXCMN::IClock& clock = m_driver.Clock();
    const std::unique_ptr<HVXCMN::IClockSleeper> made = m_sleeper ? nullptr : clock.makeSleeper();
    HVXCMN::IClockSleeper& sleeper = m_sleeper ? *m_sleeper : *made;
    const auto until = clock.now() + span;
    while (clock.now() < until && sleeper.sleepUntil(until)) {
    }
}

// Must not be nested: an inner call would replace the outer sleeper and leave m_sleeper empty on
// its return.
void CConfigView::SendHoldingClock(const std::function<void()>& sends) {
    m_sleeper = m_driver.Clock().makeSleeper();
    // Releases the sleeper in a destructor, so it is let go even when a command throws.
    struct Release {
        std::unique_ptr<HVXCMN::IClockSleeper>& sleeper;
        ~Release() { sleeper.reset(); }
    } release{m_sleeper};
    sends();
}

void StoreInstrumentSettings(C_Viscometer& driver) {
    if (!driver.StoreSettingsChecked())
        ReportToMonitor(driver, ModuleString(CConfigView::kStrStoreFailed));
}

void CConfigView::StoreSettings() { StoreInstrumentSettings(m_driver); }

void CConfigView::Report(const std::wstring& reason) { ReportToMonitor(m_driver, reason); }

void CConfigView::CloseFrame() {
    if (ui::CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

// This default sends no command; a view that must inform the instrument overrides it. The frame is
// closed last because the view goes with it.
void CConfigView::ApplyChanges() {
    ui::CWaitCursor wait;
    for (int tube = 0; tube < 2; ++tube)
        Page(tube)->OnOK();
    m_driver.Services().notifyMonitors();
    StoreSettings();
    CloseFrame();
}

} // namespace LX_41
