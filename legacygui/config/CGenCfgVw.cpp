/*
 * Shows an instrument record in a form and writes the edited values back on OK. OnCreated fills
 * the controls from the record under its lock, and each tick then enables or disables them by user
 * level and by whether a tube is running. OnDefaults changes the controls only, so the record
 * keeps its values until OnOK. OnOK writes the record under the lock and, after releasing it,
 * rebuilds trays, notifies monitors, stores the settings and closes the frame.
 */
#include "legacygui/config/CGenCfgVw.h"

#include "appcore/dialogs/CNumEdit.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/config/CConfigView.h"
#include "legacygui/controls/CIdEdit.h"
#include "platform/ui/CWaitCursor.h"

#include <cwchar>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kGeneralHelpTopic = L"tlx4x.chm::/tlx4x/Instrument_settings.htm";

// A whole number as the edit holds it; an empty or unreadable text gives 0.
int WholeNumber(const std::wstring& text) {
    // Parsing stops at the first character that is not part of the number: "12a" gives 12, while
    // "a12" leaves end at the start and gives 0.
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : int(value);
}

} // namespace

CGenCfgVw::CGenCfgVw(CTrayViscometer& instrument, std::wstring actionName)
    : CFormCfgVw(instrument, std::move(actionName), kTemplate, kTitle, kTimer, kGeneralHelpTopic) {
    onCommand(ui::IDOK, [this] { OnOK(); });
    onCommand(3, [this] { OnDefaults(); });
    // m_id is null until OnCreated, so a change notice that comes earlier is ignored.
    onControl(kId, ui::EN_CHANGE, [this] {
        if (m_id)
            m_id->Sanitize();
    });
}

CGenCfgVw::~CGenCfgVw() = default;

bool CGenCfgVw::OnCreated() {
    m_id = std::make_unique<CIdEdit>();
    m_id->SubclassDlgItem(kId, this);
    m_id->LimitText(16);
    m_samples = std::make_unique<CNumEdit>(3, 0, -1.0, 1000.0);
    m_samples->SubclassDlgItem(kSamples, this);
    m_days = std::make_unique<CNumEdit>(3, 0, -1.0, 370.0);
    m_days->SubclassDlgItem(kDays, this);
    ViscometerData& data = Driver().Data();
    // ShowTraySize and ShowOptions take this lock again on the same thread, so it has to remain
    // recursive.
    std::lock_guard lock(data);
    SetDlgItemText(kId, data.name);
    SetDlgItemText(kSerial, data.serialNumber);
    SetDlgItemText(kFirmware, data.firmwareVersion);
    SetDlgItemText(kPort, data.portName);
    SetDlgItemText(kAddress, std::wstring(L" ") + data.address + L" ");
    ShowTraySize();
    ShowOptions(data, false);
    return true;
}

// Locks the record first and then one tube at a time; code that needs both must keep that order.
bool CGenCfgVw::TubeBusy() const {
    ViscometerData& data = Driver().Data();
    std::lock_guard lock(data);
    for (ViscometerSettings& tube : data.tubes) {
        std::lock_guard tubeLock(tube);
        if (tube.running)
            return true;
    }
    return false;
}

void CGenCfgVw::ShowTraySize() {
    int size;
    {
        std::lock_guard lock(Driver().Data());
        size = Driver().Data().samplesPerTray;
    }
    // A size outside the list falls back to the 10 radio: 12 checks 1033, while 20 checks only
    // 1034. A size added to kSizes must also be excluded here, or it would check the 10 radio as
    // well as its own.
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        CheckDlgButton(kSizeRadios[i], kSizes[i] == size || (kSizes[i] == 10 && size != 13 && size != 20 && size != 50));
}

void CGenCfgVw::ShowModelOptions(const ViscometerData& data, bool) {
    CheckDlgButton(kSyncWash, data.synchronousWashOnly != 0);
}

// The false result means that a change of synchronous wash alone does not make OnOK notify the
// monitors.
bool CGenCfgVw::ReadModelOptions(ViscometerData& data) {
    data.synchronousWashOnly = IsDlgButtonChecked(kSyncWash) ? 1 : 0;
    return false;
}

void CGenCfgVw::ShowOptions(const ViscometerData& data, bool defaults) {
    std::lock_guard lock(data);
    ShowModelOptions(data, defaults);
    CheckDlgButton(kPromptSamples, data.promptBySamples != 0);
    SetDlgItemText(kSamples, std::to_wstring(data.checkStandardSamples));
    CheckDlgButton(kPromptDays, data.promptByDays != 0);
    SetDlgItemText(kDays, std::to_wstring(data.checkStandardDays));
}

void CGenCfgVw::OnTick() {
    const bool busy = TubeBusy();
    // Only a busy instrument has its radios reset from the record. Doing so on idle ticks would
    // wipe out a size the user has picked but not yet confirmed.
    if (busy)
        ShowTraySize();
    const bool allowed = LevelReached();
    for (int radio : kSizeRadios)
        EnableControl(radio, allowed && !busy);
    for (int id : {kId, kSyncWash, kPromptSamples, kSamples, kPromptDays, kDays})
        EnableControl(id, allowed);
    ShowSecurityNote(!allowed);
}

void CGenCfgVw::OnDefaults() {
    // A default-constructed record supplies the values; the ID and the tray size on the form are
    // left alone.
    const ViscometerData defaults;
    ShowOptions(defaults, true);
}

void CGenCfgVw::OnOK() {
    ui::CWaitCursor wait;
    // No tick may reset the radios or touch the controls while they are being read.
    StopTimer();
    CTrayViscometer& driver = Driver();
    const bool busy = TubeBusy();
    bool changed = false, resized = false;
    {
        ViscometerData& data = driver.Data();
        std::lock_guard lock(data);
        const std::wstring previousId = data.name;
        // Pasted text was held to the identifier characters as it arrived; typed text too.
        data.name = KeepIdCharacters(GetDlgItemText(kId)).substr(0, 16);
        data.serialNumber = GetDlgItemText(kSerial);
        const bool optionsChanged = ReadModelOptions(data);
        data.promptBySamples = IsDlgButtonChecked(kPromptSamples) ? 1 : 0;
        data.checkStandardSamples = WholeNumber(GetDlgItemText(kSamples));
        data.promptByDays = IsDlgButtonChecked(kPromptDays) ? 1 : 0;
        data.checkStandardDays = WholeNumber(GetDlgItemText(kDays));
        changed = data.name != previousId || optionsChanged;
        if (!busy) {
            // Starts from the stored size, so the record keeps it if no radio is checked.
            int size = data.samplesPerTray;
            for (std::size_t i = 0; i < kSizes.size(); ++i)
                if (IsDlgButtonChecked(kSizeRadios[i]))
                    size = kSizes[i];
            data.tubeCount = 2;
            // Must be compared before the assignment below, which would otherwise hide the change.
            resized = size != data.samplesPerTray;
            data.samplesPerTray = size;
        }
    }
    // The trays are rebuilt at the new size, keeping the positions that still fit; outside the
    // record's lock, which tray handling takes inside its own.
    if (resized)
        driver.loadTray(1, driver.saveTray());
    changed = changed || resized;
    if (changed)
        driver.Services().notifyMonitors();
    // Storing comes before CloseFrame, after which the view may no longer exist.
    StoreInstrumentSettings(driver);
    CloseFrame();
}

} // namespace LX_41
