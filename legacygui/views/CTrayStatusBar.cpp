/*
 * Shows the state of one followed tray in a docked dialog bar: machine status, title,
 * temperatures, tray text and, where the form has them, two lamps. selectTray moves the
 * subscription from one instrument driver to the next. Notifications from the driver and the
 * instrument manager only post messages, and their handlers then read the current state and fill
 * the controls. The followed tray and the stored tray texts are shared with those notifications
 * and guarded by m_lock. Detach ends both registrations, on destroying the window or the object.
 */
#include "legacygui/views/CTrayStatusBar.h"

#include "legacygui/views/GroupUi.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/ui/UiDefs.h"
#include "platform/ui/CDC.h"
#include "uictrls/FontStatic.h"
#include "uictrls/HVXLED.h"

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr ui::COLORREF kBarRed = ui::RGB(255, 0, 0);
constexpr ui::COLORREF kBarBlack = 0;
} // namespace

CTrayStatusBar::CTrayStatusBar(ViscometerGroup& group, const char* templateModule, TrayBarForm form)
    : m_group(group), m_templateModule(templateModule), m_form(form) {
    onMessage(kRefreshStatus, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        RefreshStatus();
        return 0;
    });
    onMessage(kRefreshTitle, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        RefreshTitle();
        return 0;
    });
    onMessage(kShowTrayText, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowTrayText();
        return 0;
    });
}

CTrayStatusBar::~CTrayStatusBar() { Detach(); }

bool CTrayStatusBar::Create(ui::CWnd* frame) {
    {
        // The inner block ends this resource scope as soon as the controls exist, before the group
        // and the manager are called.
        ViewResourceScope resources(m_templateModule);
        if (!CDialogBar::Create(frame, kTemplateId, ui::CBRS_ALIGN_RIGHT | ui::WS_VISIBLE, int(kTemplateId)))
            return false;
        // In the order of StaticIndex.
        for (int id : {kMachineStatus, kTitle, kTarget, kCurrent, kTrayText}) {
            auto text = std::make_unique<HVXCMN::FontStatic>();
            if (text->SubclassDlgItem(id, this)) {
                text->setFontType(L"", 0, kBarBlack, HVXCMN::AlignCenter);
                text->setBackground(ui::GetSysColor(id == kTitle ? ui::COLOR_BTNHIGHLIGHT : ui::COLOR_WINDOW));
                text->setBorderStyle(HVXCMN::BorderSunken);
            }
            // Added even when the form lacks the control, so that the positions in m_statics still
            // match StaticIndex.
            m_statics.push_back(std::move(text));
        }
        if (GetDlgItem(kCalibratedLamp)) { // a form without lamps leaves both null
            m_calibrated = std::make_unique<HVXCMN::HVXLED>();
            m_calibrated->SubclassDlgItem(kCalibratedLamp, this);
            m_sensors = std::make_unique<HVXCMN::HVXLED>();
            m_sensors->SubclassDlgItem(kSensorLamp, this);
            AttachLamps();
        }
    }
    {
        std::lock_guard lock(m_lock);
        // One empty text per tray place; the other methods check their index against this size.
        m_trayTexts.assign(std::size_t(std::max(0, m_group.getMaxTrayCount())), std::wstring());
    }
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    // Follows the first tray that has an instrument. If there is none, the bar is still created
    // and follows nothing.
    for (int tray = 0; tray < m_group.getMaxTrayCount(); ++tray)
        if (selectTray(tray))
            break;
    return true;
}

void CTrayStatusBar::AttachLamps() {
    m_calibrated->setColor(ui::RGB(0, 225, 0), kBarRed);
    // The sensor lamp is lit (red) while the sensors need training.
    m_sensors->setColor(kBarRed, ui::RGB(0, 255, 0));
}

// Finds the driver of the followed tray and the tray's number within that instrument: with two
// trays each, tray 5 is side 5 % 2 = 1. On null the side stays as the caller set it.
C_Viscometer* CTrayStatusBar::Followed(int& side) {
    const int tray = currentTray();
    if (tray < 0)
        return nullptr;
    C_Viscometer* instrument = DriverOfTray(m_group, tray);
    if (instrument)
        side = tray % instrument->getTrayCount();
    return instrument;
}

int CTrayStatusBar::currentTray() const {
    std::lock_guard lock(m_lock);
    return m_currentTray;
}

void CTrayStatusBar::setCurrentTray(int tray) {
    std::lock_guard lock(m_lock);
    m_currentTray = tray;
}

bool CTrayStatusBar::lampOn(int id) const {
    const HVXCMN::HVXLED* lamp = id == kCalibratedLamp ? m_calibrated.get() : id == kSensorLamp ? m_sensors.get() : nullptr;
    return lamp && lamp->isLit();
}

// The group and its instruments are asked outside this bar's lock: the group makes this bar while it
// holds its own lock. Only this (the window's) thread changes the tray followed.
bool CTrayStatusBar::selectTray(int tray) {
    // The old driver has to be released first, because Followed finds it through the tray number
    // that is about to change.
    int side = 0;
    if (C_Viscometer* previous = Followed(side))
        previous->RemoveStatusClient(this);
    // Between the two trays nothing is followed, so a sample text arriving now is not stored. It
    // also stays this way when the new tray has no driver.
    setCurrentTray(-1);
    C_Viscometer* instrument = DriverOfTray(m_group, tray);
    if (!instrument)
        return false;
    instrument->AddStatusClient(this);
    setCurrentTray(tray);
    RefreshTitle();
    // A tray that can be aborted has work under way, so its stored text is shown at once. It is
    // posted, not called, and so runs after this selection is finished.
    if (instrument->trayAvailableToAbort(tray % instrument->getTrayCount()))
        PostMessage(kShowTrayText);
    return true;
}

void CTrayStatusBar::RefreshTitle() {
    int side = 0;
    if (C_Viscometer* instrument = Followed(side))
        SetDlgItemText(kTitle, InstrumentTitle(*instrument) + L" (" + TrayTitle(*instrument, side) + L")");
}

void CTrayStatusBar::StoreTrayText(const std::wstring& text) {
    std::lock_guard lock(m_lock);
    if (m_currentTray >= 0 && std::size_t(m_currentTray) < m_trayTexts.size())
        m_trayTexts[std::size_t(m_currentTray)] = text;
}

void CTrayStatusBar::RefreshStatus() {
    int side = 0;
    C_Viscometer* instrument = Followed(side);
    if (!instrument)
        return;
    // One snapshot feeds the status, tube state, temperatures and lamps, so they all describe the
    // same moment.
    InstrumentStatus snapshot;
    instrument->GetStatusSnapshot(snapshot);
    SetDlgItemText(kMachineStatus, instrument->FormatBitNames(snapshot.statusFlags));
    if (ShowsTubeState(*instrument, side, m_form.delayedShowsTubeState)) {
        const std::wstring tubeState = IdleSideText(
            *instrument, side, ShownTubeStateText(instrument->GetTubeStateText(snapshot.tubeStates[std::size_t(side)])));
        // Stored as well as shown; otherwise a kShowTrayText message still waiting would bring
        // back an older text.
        StoreTrayText(tubeState);
        SetDlgItemText(kTrayText, tubeState);
    }
    text(TrayStatusText).setFontType(L"", 0, instrument->trayAvailableToAbort(side) ? kBarRed : kBarBlack,
                                     HVXCMN::AlignCenter);
    const auto temperatures = BathTemperatureTexts(*instrument, snapshot, side);
    SetDlgItemText(kTarget, temperatures[0]);
    SetDlgItemText(kCurrent, temperatures[1]);
    // Both lamps are created together, so testing one is enough.
    if (!m_calibrated)
        return;
    m_calibrated->setLED((snapshot.calibrationFlags & m_form.calibratedBit[std::size_t(side)]) != 0);
    // Each side has its own bit: with flags 0x02 the sensor lamp is lit for side 1 and unlit for
    // side 0.
    m_sensors->setLED((snapshot.calibrationFlags & (side == 0 ? 0x01 : 0x02)) != 0);
}

void CTrayStatusBar::setSampleStatus(int tray, int, std::wstring text) {
    {
        std::lock_guard lock(m_lock);
        // Only the followed tray's text is kept. The size test also covers -1, which becomes a
        // huge number as std::size_t and fails it.
        if (tray == m_currentTray && std::size_t(tray) < m_trayTexts.size())
            m_trayTexts[std::size_t(tray)] = std::move(text);
    }
    // Posted after the lock is released, and for other trays too; that does no harm, as
    // ShowTrayText shows the followed tray's stored text whatever the parameter.
    PostMessage(kShowTrayText, ShowTrayTextParam(tray));
}

void CTrayStatusBar::ShowTrayText() {
    std::wstring text;
    {
        // The text is copied under the lock and shown outside it, so that setting the control's
        // text does not hold up a thread that reports a sample.
        std::lock_guard lock(m_lock);
        if (m_currentTray < 0 || std::size_t(m_currentTray) >= m_trayTexts.size())
            return;
        text = m_trayTexts[std::size_t(m_currentTray)];
    }
    SetDlgItemText(kTrayText, text);
}

void CTrayStatusBar::statusChanged() { PostMessage(kRefreshStatus); }

void CTrayStatusBar::onArrayChanged(ViscometerGroupArray*) { PostMessage(kRefreshTitle); }

// May run twice, from OnDestroy and then the destructor: the second time the monitor index and the
// tray are both -1, and nothing is left to remove.
void CTrayStatusBar::Detach() {
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        m_monitorIndex = -1;
    }
    int side = 0;
    // Has to come before the tray is set to -1, or Followed would no longer find the driver to
    // unsubscribe from.
    if (C_Viscometer* instrument = Followed(side))
        instrument->RemoveStatusClient(this);
    setCurrentTray(-1);
}

void CTrayStatusBar::OnDestroy() {
    // Ends the registrations while the window still exists, before the base class handles its
    // destruction.
    Detach();
    CDialogBar::OnDestroy();
}

} // namespace LX_41
