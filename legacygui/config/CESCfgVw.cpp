/*
 * Edits a weekly energy saver schedule, one weekday at a time, on a private copy of the
 * instrument's seven day records. Choosing a weekday sets m_day and loads its cells, the spins
 * change those cells, and Update puts them into the week and the list. SetModified ties the steps
 * together: an open edit blocks both OK and the choice of another day until Update has accepted
 * it. OnOK alone writes the week back to the instrument's data, asks the driver to send it and
 * stores the settings.
 */
#include "legacygui/config/CESCfgVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/config/CConfigView.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notify.h"
#include "viscocommon/ListControl.h"

#include <QFontMetrics>
#include <QWidget>

#include <ctime>
#include <cwctype>
#include <mutex>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kEnergySaverHelp = L"tlx4x.chm::/tlx4x/Energy_Saver.htm";
constexpr unsigned kEsNotAllowed = 360, kEsOldFirmware = 361, kEsConflict = 362, kEsUpdateText = 349, kEsNo = 810, kEsYes = 811,
                   kEsNotApplicable = 814;
constexpr unsigned kEsHeadings[] = {840, 841, 842, 843};
constexpr unsigned kEsFirstWeekday = 370; // "Sunday" to "Saturday", 370-376
// Indexed by int(Cell) in the focus and spin handlers, so the order must match the enumerators of
// Cell.
constexpr int kEsTimeEdits[] = {CESCfgVw::kShutdownHour, CESCfgVw::kShutdownMinute, CESCfgVw::kReadyHour,
                              CESCfgVw::kReadyMinute};
// The controls that are switched on and off together with the day.
constexpr int kEsTimeParts[] = {CESCfgVw::kShutdownHour,   CESCfgVw::kShutdownMinute, CESCfgVw::kReadyHour,
                              CESCfgVw::kReadyMinute,    CESCfgVw::kShutdownSpin,   CESCfgVw::kReadySpin,
                              CESCfgVw::kShutdownColon, CESCfgVw::kReadyColon};

std::wstring EsTwoDigits(int value) { return value < 10 ? L"0" + std::to_wstring(value) : std::to_wstring(value); }

// Sunday first, in the user's language.
std::array<std::wstring, EnergySaverWeek::kDays> EsWeekdayNames() {
    std::array<std::wstring, EnergySaverWeek::kDays> names;
    for (std::size_t day = 0; day < names.size(); ++day)
        names[day] = ModuleString(kEsFirstWeekday + unsigned(day));
    return names;
}

} // namespace

// "1.5" gives 150 and "1.05" gives 105. A third decimal has weight 0, so "1.205" counts as 120.
// Text without a digit at the expected place is refused whatever the minimum, and text after the
// number is ignored.
bool EnergySaverFirmware(const std::wstring& version, int minimum) {
    // Read as hundredths, digit by digit, so that no locale is involved.
    std::size_t i = 0;
    while (i < version.size() && std::iswspace(version[i]))
        ++i;
    long whole = 0, hundredths = 0;
    bool digits = false;
    // The cap keeps a long run of digits from overflowing.
    for (; i < version.size() && std::iswdigit(version[i]); ++i, digits = true)
        whole = std::min(whole * 10 + (version[i] - L'0'), 100000L);
    if (i < version.size() && version[i] == L'.') {
        int scale = 10;
        for (++i; i < version.size() && std::iswdigit(version[i]); ++i, digits = true, scale /= 10)
            hundredths += (version[i] - L'0') * scale;
    }
    return digits && whole * 100 + hundredths >= minimum;
}

CESCfgVw::CESCfgVw(CTrayViscometer& instrument, std::wstring actionName)
    : CFormCfgVw(instrument, std::move(actionName), kTemplate, kTitle, kTimer, kEnergySaverHelp) {
    for (ui::UINT code : {ui::CBN_SELCHANGE, ui::CBN_CLOSEUP}) {
        onControl(kWeekday, code, [this] { ShowDayRecord(); });
        onControl(kReadyWeekday, code, [this] { OnReadyWeekday(); });
    }
    onControl(kDisableDay, ui::BN_CLICKED, [this] { OnDisableDay(); });
    onControl(kShutdownComputer, ui::BN_CLICKED,
              [this] { m_week->Record(m_day).shutDownComputer = IsDlgButtonChecked(kShutdownComputer) ? 1 : 0; });
    // In the order of kEsTimeEdits, as the loop pairs the two by index.
    const Cell cells[] = {Cell::ShutdownHour, Cell::ShutdownMinute, Cell::ReadyHour, Cell::ReadyMinute};
    for (int i = 0; i < 4; ++i) {
        onControl(kEsTimeEdits[i], ui::EN_SETFOCUS, [this, cell = cells[i]] { OnTimeFocus(cell); });
        onControl(kEsTimeEdits[i], ui::EN_KILLFOCUS, [this, edit = kEsTimeEdits[i]] { OnTimeKillFocus(edit); });
    }
    for (int spin : {kShutdownSpin, kReadySpin})
        onNotify(spin, ui::UDN_DELTAPOS, [this](ui::NMHDR& header, ui::LRESULT& result) {
            // A nonzero result tells the spin control to leave its position alone.
            result = OnSpinDelta(reinterpret_cast<ui::NMUPDOWN&>(header).iDelta) ? 1 : 0;
        });
    onCommand(kUpdate, [this] { OnUpdate(); });
    onCommand(kDisableAll, [this] { OnDisableAll(); });
    onCommand(ui::IDOK, [this] { OnOK(); });
}

CESCfgVw::~CESCfgVw() = default;

bool CESCfgVw::FirmwareSupported() const {
    std::lock_guard lock(Driver().Data());
    return EnergySaverFirmware(Driver().Data().firmwareVersion, Driver().Profile().energySaverFirmware);
}

std::wstring CESCfgVw::OldFirmwareNotice() const { return ModuleString(kEsOldFirmware); }

bool CESCfgVw::Allowed() const { return FirmwareSupported() && LevelReached(); }

bool CESCfgVw::OnCreated() {
    ModuleResourceScope resources;
    // The text is chosen once, and OnTick merely shows or hides it. When both firmware and level
    // fall short, the firmware notice is the one shown.
    SetDlgItemText(kSecurityNote, FirmwareSupported() ? ModuleString(kEsNotAllowed) : OldFirmwareNotice());
    // Times change only through the spins, so no typed text has to be parsed or checked.
    for (int edit : kEsTimeEdits)
        if (auto* control = dynamic_cast<ui::CEdit*>(GetDlgItem(edit)))
            control->SetReadOnly(true);
    m_shutdownSpin = std::make_unique<ui::CSpinButtonCtrl>();
    m_shutdownSpin->SubclassDlgItem(kShutdownSpin, this);
    m_readySpin = std::make_unique<ui::CSpinButtonCtrl>();
    m_readySpin->SubclassDlgItem(kReadySpin, this);

    // Needed before the column widths, the combo boxes and the list rows below, which all use
    // these names.
    m_weekdayNames = EsWeekdayNames();
    m_list = std::make_unique<HVXCMN::ListControl>();
    m_list->SubclassDlgItem(kList, this);
    const QFontMetrics metrics(m_list->widget() ? m_list->widget()->font() : QFont());
    const int formats[] = {ui::LVCFMT_LEFT, ui::LVCFMT_CENTER, ui::LVCFMT_CENTER, ui::LVCFMT_RIGHT};
    for (int column = 0; column < 4; ++column) {
        const std::wstring heading = ModuleString(kEsHeadings[column]);
        int width = metrics.horizontalAdvance(QString::fromStdWString(heading));
        // The weekday names must not be shortened, whatever the heading's language.
        if (column == 0)
            for (const std::wstring& name : m_weekdayNames)
                width = std::max(width, metrics.horizontalAdvance(QString::fromStdWString(name)));
        // The first column gets the width of a 'W' as spare room and the last three quarters of
        // its own: a heading of 40 pixels makes it 70 wide.
        const int extra = column == 0 ? metrics.horizontalAdvance(QLatin1Char('W')) : column == 3 ? width * 3 / 4 : 0;
        m_list->InsertColumn(column, heading, formats[column], width + extra);
    }
    for (int combo : {kWeekday, kReadyWeekday})
        if (auto* box = dynamic_cast<ui::CComboBox*>(GetDlgItem(combo)))
            for (const std::wstring& name : m_weekdayNames)
                box->AddString(name);
    // Hidden but still in use: ShowDay sets its check from the record and UpdateSchedule passes it
    // on to the week.
    GetDlgItem(kShutdownComputer)->ShowWindow(ui::SW_HIDE);

    std::array<EnergySaverSchedule, EnergySaverWeek::kDays> records;
    {
        ViscometerData& data = Driver().Data();
        // Held only while copying; from here on the view works on its own week and does not touch
        // the instrument's data before OnOK.
        std::lock_guard lock(data);
        for (std::size_t day = 0; day < records.size(); ++day)
            records[day] = data.schedules[day];
    }
    m_week = std::make_unique<EnergySaverWeek>(records);
    for (int day = 0; day < EnergySaverWeek::kDays; ++day) {
        m_list->InsertItem(day, m_weekdayNames[std::size_t(day)]);
        UpdateListRow(day);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_wday counts from Sunday as 0, the same order as the names in the box. The selection must
    // be set before ShowDayRecord, which reads it to find the day.
    static_cast<ui::CComboBox*>(GetDlgItem(kWeekday))->SetCurSel(local.tm_wday);
    ShowDayRecord();
    SetModified(false);
    return true;
}

void CESCfgVw::UpdateListRow(int day) {
    const EnergySaverWeek::RowTexts row =
        m_week->Row(day, m_weekdayNames, ModuleString(kEsYes), ModuleString(kEsNo), ModuleString(kEsNotApplicable));
    m_list->SetItemText(day, 1, row.enabled);
    m_list->SetItemText(day, 2, row.offTime);
    m_list->SetItemText(day, 3, row.readyTime);
}

// Returns a reference into the cells of the day shown, so OnSpinDelta writes through it. The
// reference follows m_day and should not be kept across a change of day.
int& CESCfgVw::CellValue(Cell cell) {
    EnergySaverCells& cells = m_week->Cells(m_day);
    switch (cell) {
    case Cell::ShutdownHour: return cells.shutdownHour;
    case Cell::ShutdownMinute: return cells.shutdownMinute;
    case Cell::ReadyHour: return cells.readyHour;
    case Cell::ReadyMinute: break;
    }
    return cells.readyMinute;
}

// Negative values show as "00"; without the limit EsTwoDigits would turn -1 into "0-1".
void CESCfgVw::ShowCell(int edit, int value) { SetDlgItemText(edit, EsTwoDigits(std::max(value, 0))); }

void CESCfgVw::ShowDayRecord() {
    const int selected = static_cast<ui::CComboBox*>(GetDlgItem(kWeekday))->GetCurSel();
    if (selected < 0)
        return;
    // From here on the other handlers act on this day.
    m_day = selected;
    {
        ModuleResourceScope resources;
        SetDlgItemText(kUpdate, ModuleString(kEsUpdateText) + m_weekdayNames[std::size_t(m_day)]);
    }
    const EnergySaverSchedule& record = m_week->Record(m_day);
    CheckDlgButton(kDisableDay, record.disabled != 0);
    CheckDlgButton(kShutdownComputer, record.shutDownComputer != 0);
    // The cells must be loaded before ShowDay, which displays them. OnDisableDay calls ShowDay
    // without this step, so switching a day off and on does not reload them from the record.
    m_week->LoadCells(m_day);
    EnableControl(kDisableDay, !record.covered);
    ShowDay();
}

// Brings the controls in line with the day's record and cells. PrepareShown comes first because
// the ready weekday and the cells are read from the week after it.
void CESCfgVw::ShowDay() {
    auto* ready = static_cast<ui::CComboBox*>(GetDlgItem(kReadyWeekday));
    m_week->PrepareShown(m_day);
    const bool disabled = m_week->Record(m_day).disabled != 0;
    if (disabled) {
        ready->SetCurSel(m_day);
        CheckDlgButton(kShutdownComputer, false);
    } else {
        ready->SetCurSel(m_week->ReadyWeekday(m_day));
        CheckDlgButton(kShutdownComputer, m_week->Record(m_day).shutDownComputer != 0);
    }
    EnableControl(kReadyWeekday, !disabled);
    EnableControl(kShutdownComputer, !disabled);
    for (int id : kEsTimeParts)
        EnableControl(id, !disabled);
    const EnergySaverCells& cells = m_week->Cells(m_day);
    ShowCell(kShutdownHour, cells.shutdownHour);
    ShowCell(kShutdownMinute, cells.shutdownMinute);
    ShowCell(kReadyHour, cells.readyHour);
    ShowCell(kReadyMinute, cells.readyMinute);
    if (disabled) {
        // ShowDay closes the edit state for a disabled day, so a caller that wants Update enabled
        // has to call SetModified(true) afterwards.
        SetModified(false);
    } else if (ui::CWnd* focus = ui::CWnd::GetFocus(); focus && focus == GetDlgItem(kDisableDay)) {
        // The user has just enabled the day with the check box, so the focus moves on to the first
        // time field, with its text selected.
        GetDlgItem(kShutdownHour)->SetFocus();
        if (auto* edit = dynamic_cast<ui::CEdit*>(GetDlgItem(kShutdownHour)))
            edit->SetSel(0, -1);
    }
}

void CESCfgVw::OnReadyWeekday() {
    const int selected = static_cast<ui::CComboBox*>(GetDlgItem(kReadyWeekday))->GetCurSel();
    // A disabled day shows its own weekday in this box, and that must not be taken for a choice.
    if (selected < 0 || m_week->Record(m_day).disabled)
        return;
    m_week->SetReadyWeekday(m_day, selected);
    SetModified(true);
}

void CESCfgVw::OnDisableDay() {
    m_week->Record(m_day).disabled = IsDlgButtonChecked(kDisableDay) ? 1 : 0;
    ShowDay();
    // After ShowDay, which clears the modified state of a disabled day. It also has to precede the
    // focus change below, as a disabled Update button cannot take the focus.
    SetModified(true);
    if (m_week->Record(m_day).disabled)
        GetDlgItem(kUpdate)->SetFocus();
}

// Hour and minute share one spin, which is attached here to the edit that gained the focus. The
// lower limits of the shutdown cells are asked for anew each time, so they reflect the week as it
// stands now.
void CESCfgVw::OnTimeFocus(Cell cell) {
    const bool shutdown = cell == Cell::ShutdownHour || cell == Cell::ShutdownMinute;
    ui::CSpinButtonCtrl& spin = shutdown ? *m_shutdownSpin : *m_readySpin;
    spin.SetBuddy(GetDlgItem(kEsTimeEdits[int(cell)]));
    switch (cell) {
    case Cell::ShutdownHour: spin.SetRange(m_week->LowestShutdownHour(m_day), 23); break;
    case Cell::ShutdownMinute: spin.SetRange(m_week->LowestShutdownMinute(m_day), 59); break;
    case Cell::ReadyHour: spin.SetRange(0, 23); break;
    case Cell::ReadyMinute: spin.SetRange(0, 59); break;
    }
    m_spinCell = cell;
    // Set after the range, so the position is placed within this cell's limits and not those of
    // the cell edited before.
    spin.SetPos(CellValue(cell));
}

void CESCfgVw::OnTimeKillFocus(int edit) {
    // If another edit has already taken over m_spinCell, the call for the old one changes nothing.
    if (!m_spinCell || kEsTimeEdits[int(*m_spinCell)] != edit)
        return;
    // The edit shows what its cell holds, two digits.
    ShowCell(edit, CellValue(*m_spinCell));
    m_spinCell.reset();
}

// Returns true to refuse the step. The value does not wrap: a ready hour of 23 plus 1 is above the
// limit, so it beeps and stays at 23. Without an edit in focus there is no cell to change and the
// step is refused too.
bool CESCfgVw::OnSpinDelta(int delta) {
    if (!m_spinCell)
        return true;
    const bool shutdown = *m_spinCell == Cell::ShutdownHour || *m_spinCell == Cell::ShutdownMinute;
    ui::CSpinButtonCtrl& spin = shutdown ? *m_shutdownSpin : *m_readySpin;
    int lower = 0, upper = 0;
    spin.GetRange(lower, upper);
    const int value = spin.GetPos() + delta;
    if (value < lower || value > upper) {
        ui::MessageBeep(ui::MB_ICONHAND);
        return true;
    }
    // The cell is updated by hand; returning false lets the spin move its own position to the same
    // value.
    CellValue(*m_spinCell) = value;
    ShowCell(kEsTimeEdits[int(*m_spinCell)], value);
    SetModified(true);
    return false;
}

// There is no separate flag: the enabled state of the Update button is the record of an open edit,
// and OnTick reads it from there.
void CESCfgVw::SetModified(bool modified) {
    EnableControl(kUpdate, modified);
    EnableControl(kWeekday, !modified);
    EnableControl(ui::IDOK, !modified && Allowed());
}

void CESCfgVw::OnUpdate() {
    UpdateSchedule(false);
    GetDlgItem(kWeekday)->SetFocus();
}

// Returns true on a conflict. The edit then stays open, with OK and the weekday box still blocked,
// and the focus goes to the ready hour for correction.
bool CESCfgVw::UpdateSchedule(bool wholeWeek) {
    const bool conflict = m_week->Update(m_day, IsDlgButtonChecked(kDisableDay) != 0,
                                         IsDlgButtonChecked(kShutdownComputer) != 0, wholeWeek);
    ModuleResourceScope resources;
    // All rows are redrawn, on a conflict too, so that the list shows the week as Update left it.
    for (int day = 0; day < EnergySaverWeek::kDays; ++day)
        UpdateListRow(day);
    if (!conflict) {
        SetModified(false);
        return false;
    }
    GetDlgItem(kReadyHour)->SetFocus();
    if (auto* edit = dynamic_cast<ui::CEdit*>(GetDlgItem(kReadyHour)))
        edit->SetSel(0, -1);
    ui::MessageBeep(ui::MB_ICONHAND);
    ui::AfxMessageBox(ModuleString(kEsConflict), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return true;
}

void CESCfgVw::OnDisableAll() {
    m_week->DisableAll();
    // UpdateSchedule reads this box as the state of the day shown, so it has to agree with the
    // week just disabled.
    CheckDlgButton(kDisableDay, true);
    ShowDay();
    UpdateSchedule(true);
}

// Repeated because the user's level can change while the view is open. OK needs both permission
// and no open edit.
void CESCfgVw::OnTick() {
    const bool allowed = Allowed();
    EnableControl(ui::IDOK, allowed && !GetDlgItem(kUpdate)->IsWindowEnabled());
    ShowSecurityNote(!allowed);
}

void CESCfgVw::OnOK() {
    // Stopped first, so that no tick works on the controls while the view is being closed.
    StopTimer();
    const auto result = m_week->Result();
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        for (std::size_t day = 0; day < result.size(); ++day)
            data.schedules[day] = result[day]; // under the record's own lock too
    }
    // The driver sends CES once the instrument is awake and at its target temperature.
    Driver().RequestEnergySaverUpdate();
    StoreInstrumentSettings(Driver());
    CloseFrame();
}

} // namespace LX_41
