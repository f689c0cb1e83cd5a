/*
 * Edits the instrument's name, check reminders, tray behaviour and run limit on a single view.
 * OnCreated fills the controls from the instrument's record, the tick enables or greys them by the
 * user's level, and Defaults refills most of them from a fresh record. Until OK the controls are
 * the only place where changes live; OK writes them into the record under its lock, then checks
 * the limit, tells the monitors of a new name, stores the record and closes the frame. No command
 * with the settings is sent from here.
 */
#include "minilxgui/config/CGenCfgVw.h"

#include "appcore/dialogs/CNumEdit.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/controls/CIdEdit.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/config/CConfigView.h"
#include "platform/ui/CWaitCursor.h"

#include <cwchar>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

// A whole number as the edit holds it; an empty or unreadable text gives 0.
int WholeNumber(const std::wstring& text) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    // With no digits at the start, end stays at the start of the text. Trailing text is ignored,
    // so "12x" gives 12.
    return end == text.c_str() ? 0 : int(value);
}

} // namespace

CGenCfgVw::CGenCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CServiceView(instrument, std::move(actionName), kTemplate, kTitle, kTimer, 1000,
                   L"miniLX.chm::/html/General_configuration.htm") {
    onCommand(ui::IDOK, [this] { OnOK(); });
    onCommand(kDefaults, [this] { OnDefaults(); });
    onCommand(kHelp, [this] { SendMessage(ui::WM_COMMANDHELP, 0, 0); });
    onControl(kClearTray, ui::BN_CLICKED, [this] { ApplyClearTrayRule(); });
    onControl(kWaste, ui::BN_CLICKED, [this] { OnWaste(); });
    onControl(kId, ui::EN_CHANGE, [this] {
        // The handler is registered in the constructor, but m_id is null until OnCreated makes it.
        if (m_id)
            m_id->Sanitize();
    });
}

CGenCfgVw::~CGenCfgVw() = default;

bool CGenCfgVw::OnCreated() {
    // The edits are subclassed before any text goes in, so the first fill already passes through
    // them.
    m_id = std::make_unique<LX_41::CIdEdit>();
    m_id->SubclassDlgItem(kId, this);
    m_id->LimitText(16);
    m_samples = std::make_unique<CNumEdit>(3, 0, -1.0, 1000.0);
    m_samples->SubclassDlgItem(kSamples, this);
    m_days = std::make_unique<CNumEdit>(3, 0, -1.0, 370.0);
    m_days->SubclassDlgItem(kDays, this);
    m_rinses = std::make_unique<CNumEdit>(3, 0, -1.0, 176.0);
    m_rinses->SubclassDlgItem(kRinses, this);
    const ViscometerData& data = Viscometer().Data();
    {
        // The scope ends before ShowSettings, which takes the same lock itself.
        std::lock_guard lock(data);
        SetDlgItemText(kId, data.name);
        SetDlgItemText(kSerial, data.serialNumber);
        SetDlgItemText(kFirmware, data.firmwareVersion);
        SetDlgItemText(kPort, data.portName);
        SetDlgItemText(kAddress, std::wstring(L" ") + data.address + L" ");
    }
    ShowSettings(data);
    return true;
}

// Serves the live record and the fresh one of OnDefaults alike. The record's lock is taken before
// the tube's, and OnOK keeps that order too.
void CGenCfgVw::ShowSettings(const ViscometerData& record) {
    std::lock_guard lock(record);
    CheckDlgButton(kPromptSamples, record.checkByCount ? 1 : 0);
    SetDlgItemText(kSamples, std::to_wstring(record.checkInterval));
    CheckDlgButton(kPromptDays, record.checkByDate ? 1 : 0);
    SetDlgItemText(kDays, std::to_wstring(record.checkDays));
    {
        std::lock_guard tube(record.tube);
        CheckDlgButton(kClearTray, record.tube.noWaitAtTrayEnd ? 1 : 0);
        CheckDlgButton(kSignalTray, record.tube.beepWhileWaiting ? 1 : 0);
    }
    CheckDlgButton(kWaste, record.runLimitOn ? 1 : 0);
    SetDlgItemText(kRinses, std::to_wstring(record.runLimit));
    // Setting a check box from code sends no click, so the rule has to be applied by hand.
    ApplyClearTrayRule();
}

// Clearing the tray without a wait leaves nothing to signal, so a ticked kClearTray unticks and
// greys kSignalTray. Otherwise kSignalTray follows whether kClearTray is enabled, which keeps it
// greyed for a user below the level.
void CGenCfgVw::ApplyClearTrayRule() {
    if (IsDlgButtonChecked(kClearTray)) {
        CheckDlgButton(kSignalTray, 0);
        EnableControl(kSignalTray, false);
    } else {
        const ui::CWnd* clear = GetDlgItem(kClearTray);
        EnableControl(kSignalTray, clear && clear->IsWindowEnabled());
    }
}

// Notes that the count is to start again, which happens on OK. With a count of 40 and a limit of
// 100, unticking and ticking the box sets the flag and OK makes the count 0; unticking alone
// withdraws it.
void CGenCfgVw::OnWaste() {
    if (!IsDlgButtonChecked(kWaste)) {
        m_resetWaste = false;
        return;
    }
    std::lock_guard lock(Viscometer().Data());
    if (Viscometer().Data().runCount != Viscometer().Data().runLimit)
        m_resetWaste = true;
}

void CGenCfgVw::OnTick() {
    const bool allowed = LevelReached();
    // kClearTray has to get its state here first, because ApplyClearTrayRule reads it.
    for (int id : {kId, kPromptSamples, kSamples, kPromptDays, kDays, kWaste, kRinses, kClearTray})
        EnableControl(id, allowed);
    ShowSecurityNote(!allowed);
    if (allowed)
        ApplyClearTrayRule();
    else
        EnableControl(kSignalTray, false);
}

void CGenCfgVw::OnDefaults() {
    // The tube record is a member of the instrument record: both come with their defaults.
    const ViscometerData defaults;
    // Changes controls alone: the record keeps its values until OK, and the name and serial number
    // stay as shown.
    ShowSettings(defaults);
}

void CGenCfgVw::OnOK() {
    ui::CWaitCursor wait;
    // The tick ends first, since the view closes at the end of this method.
    StopTimer();
    C_Viscometer& instrument = Viscometer();
    bool renamed = false;
    bool limitChanged = false;
    {
        ViscometerData& data = instrument.Data();
        std::lock_guard lock(data);
        // Kept so that the monitors are told when the name really changed.
        const std::wstring previousName = data.name;
        // Pasted text was held to the identifier characters as it arrived; typed text too.
        data.name = LX_41::KeepIdCharacters(GetDlgItemText(kId)).substr(0, 16);
        data.serialNumber = GetDlgItemText(kSerial);
        data.checkByCount = IsDlgButtonChecked(kPromptSamples) != 0;
        data.checkInterval = WholeNumber(GetDlgItemText(kSamples));
        data.checkByDate = IsDlgButtonChecked(kPromptDays) != 0;
        data.checkDays = WholeNumber(GetDlgItemText(kDays));
        {
            std::lock_guard tube(data.tube);
            data.tube.noWaitAtTrayEnd = IsDlgButtonChecked(kClearTray) != 0;
            data.tube.beepWhileWaiting = IsDlgButtonChecked(kSignalTray) != 0;
        }
        data.runLimitOn = IsDlgButtonChecked(kWaste) != 0;
        // With the limit switched off, its number and the count stay in the record as they were,
        // and the rinses field is ignored.
        if (data.runLimitOn) {
            data.runLimit = WholeNumber(GetDlgItemText(kRinses));
            if (m_resetWaste)
                data.runCount = 0;
            // Set even when the number is the same, because switching the limit on can by itself
            // make the present count matter.
            limitChanged = true;
        }
        renamed = data.name != previousName;
    }
    // No rinse ran: the limit is only checked against the count as it stands (the check takes the
    // record's lock itself).
    if (limitChanged)
        instrument.CheckRunLimit();
    if (renamed)
        instrument.Services().notifyMonitors();
    // The record keeps the new values while the program runs; a failed store is reported, as the
    // next start would not find them.
    StoreMiniLXSettings(instrument, true);
    CloseFrame();
}

} // namespace MINI_LX
