/*
 * Runs the modal sheet on which a user sets up an export: the time span, the sample conditions and
 * the output ports with their record templates. The three pages work on one settings record. They
 * load it when their windows are made and write it back in OnApply, which can refuse and so keep
 * the sheet open. The date page comes first, makes the other pages' windows and sends them its
 * mode, which the port page needs for its footer button. While the settings count as started, the
 * date and sample pages show their values locked and write nothing back.
 */
#include "plugins/framework/ConfigurationSheet.h"

#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/OutputDialogs.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/dialogs/CPortSelectDlg.h"
#include "hvxports/IPortManager.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notify.h"
#include "platform/ui/UiDefs.h"
#include "platform/ui/UserLanguage.h"
#include "viscocommon/ArchiveException.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace ui = platform::ui;

namespace {

constexpr unsigned kNoTemplateQuestion = 264;
constexpr unsigned kNoPortSelected = 265;
constexpr unsigned kPortAlreadyAdded = 266;
constexpr unsigned kSerialOnly = 267;
constexpr unsigned kEndBeforeStart = 268;
constexpr unsigned kUnstorableText = 263;
constexpr unsigned kPortInUseText = 241;
// The options onAddPort starts from. addPort compares against this text and skips its in-use check
// when the options are still the same.
const wchar_t kPresetOptions[] = L"9600,n,8,1,0";

// Expects a month of 1 to 12, since any month not named here gets 31 days. February follows the
// Gregorian rule: 2024 and 2000 give 29, 2023 and 1900 give 28.
int daysInMonth(int month, int year) {
    if (month == 2)
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

// A local date and time in parts, with months and days counted from 1. In OnApply a year of 0
// marks a row in which no year was ever accepted.
struct Broken {
    int month, day, year, hour, minute, second;
};

// Reads the text form OnApply writes, month first, and yields nothing unless the whole text fits
// and names a real day. "02/29/2024 10:00:00" passes, while "02/29/2023 10:00:00" fails on the
// day.
std::optional<Broken> parseFilterTime(const std::wstring& text) {
    Broken b{};
    wchar_t rest = 0;
    // The last conversion catches trailing text: "01/02/2024 10:00:00x" converts seven items
    // instead of six and is refused.
    if (std::swscanf(text.c_str(), L"%d/%d/%d %d:%d:%d%lc", &b.month, &b.day, &b.year, &b.hour, &b.minute, &b.second,
                     &rest) != 6)
        return std::nullopt;
    // The month is tested before daysInMonth is called with it, and the years are limited to the
    // 1950 to 9999 the year spin also uses.
    if (b.month < 1 || b.month > 12 || b.year < 1950 || b.year > 9999 || b.day < 1 ||
        b.day > daysInMonth(b.month, b.year) || b.hour < 0 || b.hour > 23 || b.minute < 0 || b.minute > 59 ||
        b.second < 0 || b.second > 59)
        return std::nullopt;
    return b;
}

Broken nowBroken() {
    const boost::posix_time::ptime now = boost::posix_time::second_clock::local_time();
    const auto date = now.date();
    const auto time = now.time_of_day();
    return {int(date.month()), int(date.day()), int(date.year()), int(time.hours()), int(time.minutes()),
            int(time.seconds())};
}

// Pads but never cuts: 5 becomes "05", 12 stays "12" and a longer number keeps its digits.
std::wstring twoDigits(int value) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%02d", value);
    return text;
}

// For comparing names without regard to case. What is shown or stored keeps its own spelling.
std::wstring upperText(std::wstring text) {
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(wint_t(c)));
    return text;
}

// Beeps and shows a framework string with its arguments filled in. The OnApply methods call it
// just before they return false, so the user learns why the sheet stays open.
void tell(unsigned id, std::initializer_list<std::wstring> arguments = {}, ui::UINT flags = ui::MB_OK) {
    ui::MessageBeep();
    ui::AfxMessageBox(FrameworkMessage(id, arguments), flags);
}

} // namespace

// --- Date filter page ---

namespace {
// Both rows keep the same order, which the Field values, the m_last entries and the Row
// initialisers rely on: month, day, year, hour, minute, second, then the day, year and time spins.
// A change in one place must be made in the others.
constexpr int kStartRow[] = {1024, 1031, 1030, 1026, 1027, 1028, 1038, 1041, 1046};
constexpr int kEndRow[] = {1036, 1039, 1033, 1042, 1043, 1044, 1040, 1045, 1047};
constexpr int kDateControls[] = {1024, 1031, 1030, 1026, 1027, 1028, 1038, 1041, 1046, 1048, 1049,
                                 1036, 1039, 1033, 1042, 1043, 1044, 1040, 1045, 1047, 1050, 1051};
// The controls of the moving window. enableForMode switches them against kDateControls, so that
// one of the two groups is usable at a time.
constexpr int kWindowControls[] = {1034, 1052, 1057, 1014, 1015};
} // namespace

// Typing is handled in two stages. Each change is checked at once by checkTyped, which undoes a
// bad entry. Leaving a field then records the value in m_last and rewrites it in its normal form.
CSampleTimeFilterPage::CSampleTimeFilterPage(CPortOutputConfig& settings)
    : CPropertyPage(kTemplateId), m_settings(settings) {
    onControl(1037, ui::BN_CLICKED, [this] { enableForMode(); });
    onControl(1029, ui::BN_CLICKED, [this] { enableForMode(); });
    onControl(1024, ui::CBN_SELCHANGE, [this] {
        updateDayRange({1024, 1031, 1030, 1026, 1027, 1028, 1038, 1041, 1046});
    });
    onControl(1036, ui::CBN_SELCHANGE, [this] {
        updateDayRange({1036, 1039, 1033, 1042, 1043, 1044, 1040, 1045, 1047});
    });
    for (int row = 0; row < 2; ++row) {
        for (Field field : {kDay, kYear, kHour, kMinute, kSecond})
            onControl(fieldId(row, field), ui::EN_CHANGE, [this, row, field] { checkTyped(row, field); });
        onControl(fieldId(row, kDay), ui::EN_KILLFOCUS, [this, row] { leaveDay(row); });
        onControl(fieldId(row, kYear), ui::EN_KILLFOCUS, [this, row] { leaveYear(row); });
        for (Field field : {kHour, kMinute, kSecond}) {
            onControl(fieldId(row, field), ui::EN_SETFOCUS, [this, row, field] { enterTimeField(row, field); });
            onControl(fieldId(row, field), ui::EN_KILLFOCUS, [this, row, field] { leaveTimeField(row, field); });
        }
    }
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowFrameworkHelp(kDateFilterHelp); });
}

int CSampleTimeFilterPage::fieldId(int rowIndex, Field field) const {
    return (rowIndex == 0 ? kStartRow : kEndRow)[field];
}

// The day's limits come from the day spin, which updateDayRange keeps at the length of the chosen
// month. With April chosen, a typed 31 is therefore refused. Without the spin, 1 to 31 applies.
void CSampleTimeFilterPage::fieldRange(int rowIndex, Field field, int& minimum, int& maximum) const {
    switch (field) {
    case kDay: {
        minimum = 1;
        maximum = 31;
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>((rowIndex == 0 ? kStartRow : kEndRow)[6]))
            spin->GetRange(minimum, maximum);
        return;
    }
    case kYear:
        minimum = 1950;
        maximum = 9999;
        return;
    case kHour:
        minimum = 0;
        maximum = 23;
        return;
    default:
        minimum = 0;
        maximum = 59;
        return;
    }
}

namespace {

// The digits of a field as a number; nullopt when empty or too long to be any field's value.
std::optional<int> typedNumber(const std::wstring& text) {
    // The digit test keeps out signs and blanks, and the limit of six characters keeps stoi within
    // the range of an int.
    if (text.empty() || text.size() > 6 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return std::nullopt;
    return std::stoi(text);
}

} // namespace

// Puts back the last accepted value when the typed one is out of range, and selects it so that the
// next key replaces it. It does nothing while m_loading is set, because the page is then writing
// the fields itself.
void CSampleTimeFilterPage::checkTyped(int rowIndex, Field field) {
    if (m_loading || !widget())
        return;
    const int id = fieldId(rowIndex, field);
    const std::wstring text = GetDlgItemText(id);
    // A year is judged once it has four characters, since "20" on the way to "2024" would
    // otherwise be undone. The other fields are judged from their first character, and an empty
    // field is left for the focus handlers.
    if (text.size() < (field == kYear ? 4u : 1u))
        return;
    int minimum = 0, maximum = 0;
    fieldRange(rowIndex, field, minimum, maximum);
    const std::optional<int> value = typedNumber(text);
    if (value && *value >= minimum && *value <= maximum)
        return;
    const int last = m_last[rowIndex][field];
    SetDlgItemText(id, field == kYear ? std::to_wstring(last) : twoDigits(last));
    if (auto* edit = GetDlgItemAs<ui::CEdit>(id))
        edit->SetSel(0, -1);
    ui::MessageBeep();
}

// Records the day and shows it in two digits. An empty field gets the last accepted day back.
void CSampleTimeFilterPage::leaveDay(int rowIndex) {
    if (m_loading || !widget())
        return;
    const int id = fieldId(rowIndex, kDay);
    int& last = m_last[rowIndex][kDay];
    if (const std::optional<int> value = typedNumber(GetDlgItemText(id)))
        last = *value;
    auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>((rowIndex == 0 ? kStartRow : kEndRow)[6]);
    if (!spin)
        return;
    // Moving the spin also writes its buddy field, so the padded text is written after it.
    // m_loading keeps checkTyped out of both writes.
    m_loading = true;
    spin->SetPos(last);
    SetDlgItemText(id, twoDigits(last));
    m_loading = false;
}

// Catches what checkTyped lets through while typing, such as a year of two digits: the old year
// returns, selected, and the focus goes back to the field. An empty field gets the old year
// without a beep.
void CSampleTimeFilterPage::leaveYear(int rowIndex) {
    if (m_loading || !widget())
        return;
    const int id = fieldId(rowIndex, kYear);
    int& last = m_last[rowIndex][kYear];
    const std::wstring text = GetDlgItemText(id);
    const std::optional<int> value = typedNumber(text);
    if (text.empty()) {
        SetDlgItemText(id, std::to_wstring(last));
    } else if (!value || *value < 1950 || *value > 9999) {
        m_loading = true;
        SetDlgItemText(id, std::to_wstring(last));
        m_loading = false;
        if (auto* edit = GetDlgItemAs<ui::CEdit>(id)) {
            edit->SetSel(0, -1);
            GotoDlgCtrl(edit);
        }
        ui::MessageBeep();
    } else {
        last = *value;
    }
    // The year can change the length of February. With 02/29/2024 shown, changing the year to 2023
    // brings the day down to 28.
    const int(&row)[9] = rowIndex == 0 ? kStartRow : kEndRow;
    updateDayRange({row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]});
}

// Hour, minute and second share one spin. It is bound to whichever field has the focus, with that
// field's upper limit.
void CSampleTimeFilterPage::enterTimeField(int rowIndex, Field field) {
    if (m_loading || !widget())
        return;
    auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>((rowIndex == 0 ? kStartRow : kEndRow)[8]);
    if (!spin)
        return;
    // Without its buddy meanwhile, so that the new range writes into no field.
    spin->SetBuddy(nullptr);
    spin->SetRange(0, field == kHour ? 23 : 59);
    spin->SetBuddy(GetDlgItem(fieldId(rowIndex, field)));
}

void CSampleTimeFilterPage::leaveTimeField(int rowIndex, Field field) {
    if (m_loading || !widget())
        return;
    // An empty field shows the last accepted value again; one digit gets its leading zero.
    const int id = fieldId(rowIndex, field);
    int& last = m_last[rowIndex][field];
    // A value out of range is not recorded, so the rewrite below shows the last accepted one.
    if (const std::optional<int> value = typedNumber(GetDlgItemText(id)); value && *value <= (field == kHour ? 23 : 59))
        last = *value;
    m_loading = true;
    SetDlgItemText(id, twoDigits(last));
    m_loading = false;
}

// Fills one row from a stored text, or from the present time when the text is empty. The month
// names, spin ranges and buddies are set before the early return, so the row can still be used
// when its text could not be read.
void CSampleTimeFilterPage::showTime(const Row& row, const std::wstring& text) {
    const std::optional<Broken> time = text.empty() ? std::optional<Broken>(nowBroken()) : parseFilterTime(text);
    auto* months = GetDlgItemAs<ui::CComboBox>(row.month);
    // Chosen by position: the names are the user's language's.
    for (int month = 1; month <= 12; ++month)
        months->AddString(ui::monthName(month));
    GetDlgItemAs<ui::CSpinButtonCtrl>(row.yearSpin)->SetRange(1950, 9999);
    GetDlgItemAs<ui::CSpinButtonCtrl>(row.timeSpin)->SetRange(0, 23);
    GetDlgItemAs<ui::CSpinButtonCtrl>(row.daySpin)->SetBuddy(GetDlgItem(row.day));
    GetDlgItemAs<ui::CSpinButtonCtrl>(row.yearSpin)->SetBuddy(GetDlgItem(row.year));
    GetDlgItemAs<ui::CSpinButtonCtrl>(row.timeSpin)->SetBuddy(GetDlgItem(row.hour));
    int* last = m_last[row.month == kStartRow[0] ? 0 : 1];
    if (!time)
        return; // a stored text that does not parse leaves the row empty
    months->SetCurSel(time->month - 1);
    // The same order as m_last from its second entry on, which is why value i goes to last[i + 1].
    // The year stands at i == 1 and is written without padding.
    const int values[] = {time->day, time->year, time->hour, time->minute, time->second};
    const int ids[] = {row.day, row.year, row.hour, row.minute, row.second};
    for (int i = 0; i < 5; ++i) {
        SetDlgItemText(ids[i], i == 1 ? std::to_wstring(values[i]) : twoDigits(values[i]));
        last[i + 1] = values[i];
    }
    last[0] = time->month;
    // Comes last because it reads back the month, day and year just written to limit the day spin.
    updateDayRange(row);
}

// Fits the day to the month and year shown. With the 31st shown and the month changed to April,
// days is 30, so 30 is recorded, set in the spin and written to the field.
void CSampleTimeFilterPage::updateDayRange(const Row& row) {
    int* last = m_last[row.month == kStartRow[0] ? 0 : 1];
    const int month = GetDlgItemAs<ui::CComboBox>(row.month)->GetCurSel() + 1;
    const int year = fieldValue(row.year, 1950, 9999, last[2]);
    // The combo box answers -1 when no month is chosen, which gives 0 here. There is then no month
    // length to apply.
    if (month < 1)
        return;
    const int days = daysInMonth(month, year);
    const int day = std::min(fieldValue(row.day, 1, 31, last[1]), days);
    last[1] = day;
    // Setting the range moves the spin, which writes its buddy: the day is written again after.
    GetDlgItemAs<ui::CSpinButtonCtrl>(row.daySpin)->SetRange(1, days);
    GetDlgItemAs<ui::CSpinButtonCtrl>(row.daySpin)->SetPos(day);
    SetDlgItemText(row.day, twoDigits(day));
}

// Returns the number in the field if it is within the limits, and otherwise the last accepted one.
// lastAccepted is updated on the way, so reading a field also records its value in m_last.
int CSampleTimeFilterPage::fieldValue(int id, int minimum, int maximum, int& lastAccepted) {
    bool translated = false;
    const int value = int(GetDlgItemInt(id, &translated, false));
    if (translated && value >= minimum && value <= maximum)
        lastAccepted = value;
    return lastAccepted;
}

bool CSampleTimeFilterPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Filling the fields and setting the spins raises change events. Without this flag checkTyped
    // would judge rows that are only half filled.
    m_loading = true;
    showTime({1024, 1031, 1030, 1026, 1027, 1028, 1038, 1041, 1046}, m_settings.start);
    showTime({1036, 1039, 1033, 1042, 1043, 1044, 1040, 1045, 1047}, m_settings.end);
    auto* window = GetDlgItemAs<ui::CSpinButtonCtrl>(1052);
    window->SetBuddy(GetDlgItem(1034));
    window->SetRange(1, 23);
    // The window is stored as a fraction of a day, so 0.25 shows 6 hours. Half a second, 0.5 /
    // 3600 of an hour, is added before the cut to whole hours, so that a product just under 6 does
    // not show as 5.
    window->SetPos(int(m_settings.window * 24 + 0.5 / 3600) % 24);
    // Read back from the spin rather than computed, since the spin may not take the number as
    // given. OnApply compares with this value to see whether the user moved it.
    m_shownWindowHours = window->GetPos();
    // The two buttons' ids run backwards: a range from one to the other would check neither.
    CheckDlgButton(1029, m_settings.dynamicUpdate() ? 1 : 0);
    CheckDlgButton(1037, m_settings.dynamicUpdate() ? 0 : 1);
    CheckDlgButton(1015, m_settings.hidePreviousSamples() ? 1 : 0);
    m_loading = false;
    // Must come before the block below: for settings not yet started it sets the controls by mode,
    // and for started ones the block then locks both groups and the mode buttons.
    enableForMode();
    if (m_settings.started()) {
        for (int id : {1037, 1029})
            GetDlgItem(id)->EnableWindow(false);
        for (int id : kDateControls)
            GetDlgItem(id)->EnableWindow(false);
        for (int id : kWindowControls)
            GetDlgItem(id)->EnableWindow(false);
    }
    return true;
}

bool CSampleTimeFilterPage::OnSetActive() {
    // Every page is made once, so that every page takes part when the sheet is confirmed.
    if (!m_pagesActivated && GetSheet()) {
        // Set before the pages are turned, because showing page 0 again comes back to this method
        // and would otherwise start the loop anew.
        m_pagesActivated = true;
        for (int i = 1; i < GetSheet()->GetPageCount(); ++i)
            GetSheet()->SetActivePage(i);
        GetSheet()->SetActivePage(0);
    }
    return true;
}

// Enables the control group of the chosen mode and tells the other pages. Started settings keep
// their controls as OnInitDialog locked them, but the message still goes out.
void CSampleTimeFilterPage::enableForMode() {
    const bool dynamic = IsDlgButtonChecked(1029) != 0;
    if (!m_settings.started()) {
        for (int id : kDateControls)
            GetDlgItem(id)->EnableWindow(!dynamic);
        for (int id : kWindowControls)
            GetDlgItem(id)->EnableWindow(dynamic);
    }
    if (GetSheet()) {
        for (int i = 0; i < GetSheet()->GetPageCount(); ++i) {
            ui::CPropertyPage* page = GetSheet()->GetPage(i);
            // Pages whose windows are not made yet are skipped, so such a page has to take its
            // first mode from the settings. The mode travels in lParam, with wParam 0.
            if (page != this && page->widget())
                page->SendMessage(kFilterModeMessage, 0, dynamic ? 1 : 0);
        }
    }
}

// Reads and checks both rows before the first setting is written, so a refusal leaves the settings
// untouched.
bool CSampleTimeFilterPage::OnApply() {
    if (m_settings.started())
        return true;
    // Collects a row from its fields, falling back on m_last where a field holds nothing usable.
    // The day is limited to the month again, because the fields may not have been left since the
    // last change.
    const auto timeOf = [&](const int (&row)[9], int* last) {
        const int month = GetDlgItemAs<ui::CComboBox>(row[0])->GetCurSel() + 1;
        if (month >= 1)
            last[0] = month;
        Broken b{};
        b.month = last[0] ? last[0] : 1;
        b.year = fieldValue(row[2], 1950, 9999, last[2]);
        b.day = std::min(fieldValue(row[1], 1, 31, last[1]), daysInMonth(b.month, b.year ? b.year : 1950));
        b.hour = fieldValue(row[3], 0, 23, last[3]);
        b.minute = fieldValue(row[4], 0, 59, last[4]);
        b.second = fieldValue(row[5], 0, 59, last[5]);
        // No year was ever accepted in this row, as after a stored text that could not be read.
        // The present time stands in for the whole row.
        if (b.year < 1950)
            b = nowBroken();
        return b;
    };
    const Broken start = timeOf(kStartRow, m_last[0]);
    const Broken end = timeOf(kEndRow, m_last[1]);
    // Compares from the year down. The stored text starts with the month and would put 12/31/2023
    // after 01/01/2024.
    const auto key = [](const Broken& b) {
        return std::make_tuple(b.year, b.month, b.day, b.hour, b.minute, b.second);
    };
    const bool dynamic = IsDlgButtonChecked(1029) != 0;
    // A fixed range needs a start before its end, and equal times are refused too. Under dynamic
    // update the rows are disabled, so their order is not checked.
    if (!dynamic && key(start) >= key(end)) {
        tell(kEndBeforeStart);
        return false;
    }
    m_settings.setFlag(CPortOutputConfig::kDynamicUpdate, dynamic);
    // The form parseFilterTime reads when the page is next opened, for example "02/05/2024
    // 07:08:09".
    const auto text = [](const Broken& b) {
        wchar_t out[40];
        std::swprintf(out, std::size(out), L"%02d/%02d/%04d %02d:%02d:%02d", b.month, b.day, b.year, b.hour, b.minute,
                      b.second);
        return std::wstring(out);
    };
    m_settings.start = text(start);
    m_settings.end = text(end);
    m_settings.setFlag(CPortOutputConfig::kHidePreviousSamples, IsDlgButtonChecked(1015) != 0);
    // The spin shows whole hours 1 to 23: a window it cannot show stays as stored unless moved.
    const int hours = GetDlgItemAs<ui::CSpinButtonCtrl>(1052)->GetPos();
    // Hours go back to a fraction of a day, so 6 is stored as 0.25.
    if (hours != m_shownWindowHours)
        m_settings.setWindow(hours / 24.0);
    return true;
}

// --- Sample filter page ---

namespace {

// Ties a list to the edit field that holds its selection as text, and to the settings member that
// field is stored in.
struct ListBinding {
    int list, edit;
    std::wstring CPortOutputConfig::*field;
};
const ListBinding kBindings[] = {{1007, 1011, &CPortOutputConfig::instruments},
                                 {1009, 1014, &CPortOutputConfig::technicians},
                                 {1008, 1012, &CPortOutputConfig::trays}};

// The values of a column, read through the sample archive.
std::vector<std::wstring> archiveValues(const platform::database::BoundQuery& query) {
    ArrayOfSamples samples;
    CAvailableDataFilter filter(query);
    GetSampleArchive()->retrieveSamples(&samples, &filter);
    // The archive answers with whole samples, so the column asked for is recognised from the
    // query's own text. DistinctValuesQuery has to spell it exactly this way, since a query
    // matching neither text is read as one for instruments.
    const bool tray = query.sql.find("DISTINCT Tray") != std::string::npos;
    const bool technician = query.sql.find("DISTINCT Technician") != std::string::npos;
    std::vector<std::wstring> values;
    for (int i = 0; i < samples.GetSize(); ++i) {
        const Sample& sample = *samples[i];
        values.push_back(tray ? sample.tray : technician ? sample.technician : sample.instrument);
    }
    return values;
}

} // namespace

// Without a source of its own the page reads its lists from the archive through archiveValues.
CSamplesFilterPage::CSamplesFilterPage(CPortOutputConfig& settings, std::string fixedCondition, ListSource source)
    : CPropertyPage(kTemplateId), m_settings(settings), m_fixedCondition(std::move(fixedCondition)),
      m_source(source ? std::move(source) : ListSource(archiveValues)) {
    for (const ListBinding& binding : kBindings) {
        onControl(binding.list, ui::LBN_SELCHANGE, [this, binding] { onListChanged(binding.list, binding.edit); });
        onControl(binding.edit, ui::EN_CHANGE, [this, binding] { onTextChanged(binding.edit, binding.list); });
    }
    onMessage(ui::WM_COMMANDHELP,
              [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowFrameworkHelp(kSampleFilterHelp); });
}

// Gives the page two more check boxes and the dialog template that has them. The template is read
// when the window is made, so this must be called earlier. The page keeps pointers to both flags,
// which have to outlive it.
void CSamplesFilterPage::bindOutputFlags(bool& unsuccessful, bool& invalid) {
    m_outputUnsuccessful = &unsuccessful;
    m_outputInvalid = &invalid;
    m_nIDTemplate = kOutputFlagsTemplateId;
}

// Turns a typed list into quoted items: "A, B" becomes 'A','B' when the quote is an apostrophe.
// Quotes already in the text are dropped first, so a list quoted before gives the same result
// again. Empty text stays empty, which keeps it apart from a list of one empty item.
std::wstring CSamplesFilterPage::QuoteList(const std::wstring& text, wchar_t quote) {
    if (text.empty())
        return {};
    std::wstring result(1, quote);
    bool afterComma = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\'' || c == L'"')
            continue;
        if (afterComma) {
            result += quote; // opens the next item
            afterComma = false;
            // One blank after a comma is a separator, such as GetSelectedItems writes, and does
            // not become part of the item.
            if (c == L' ')
                continue;
        }
        if (c == L',') {
            // A comma at the very start has no item before it to close.
            if (i == 0)
                continue;
            result += quote;
            result += L',';
            afterComma = true;
            continue;
        }
        result += c;
    }
    if (afterComma)
        result.pop_back(); // a last comma goes; its item is closed already
    else
        result += quote;
    return result;
}

// Joins the selected entries as "A, B", the form QuoteList later takes apart.
std::wstring CSamplesFilterPage::GetSelectedItems(int listId) const {
    auto* list = GetDlgItemAs<ui::CListBox>(listId);
    std::wstring text;
    for (int index : list->GetSelItems()) {
        if (!text.empty())
            text += L", ";
        text += list->GetText(index);
    }
    return text;
}

// Refills a list with the archive's values, leaving out empty and repeated ones. The instruments
// narrow the tray and technician lists, while the instrument list itself is not narrowed by them.
// If the archive fails, the user is told and the list stays empty, but the page can still be used
// by typing.
void CSamplesFilterPage::fill(int listId, const std::string& column, const std::wstring& instruments) {
    auto* list = GetDlgItemAs<ui::CListBox>(listId);
    list->ResetContent();
    try {
        std::vector<std::wstring> values =
            column == "Instrument"
                ? m_source(DistinctValuesQuery("Instrument", L"", m_fixedCondition))
                : m_source(DistinctValuesQuery(column, instruments, m_fixedCondition));
        for (const std::wstring& value : values) {
            if (!value.empty() && list->FindStringExact(-1, value) < 0)
                list->AddString(value);
        }
    } catch (const ArchiveException& error) {
        ui::MessageBeep();
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
    }
}

// Makes the selection match the text, ignoring case. Names in the text that the list lacks are
// passed over and stay in the text. With started settings the list is left without a selection.
void CSamplesFilterPage::selectNamed(int listId, const std::wstring& text) {
    auto* list = GetDlgItemAs<ui::CListBox>(listId);
    for (int i = 0; i < list->GetCount(); ++i)
        list->SetSel(i, false);
    if (m_settings.started())
        return;
    for (const std::wstring& item : SelectionItems(text)) {
        for (int i = 0; i < list->GetCount(); ++i) {
            std::wstring entry = list->GetText(i);
            if (upperText(entry) == upperText(item))
                list->SetSel(i, true);
        }
    }
}

// A click writes the selection as text, and the text's change handler does the rest. The edit
// fields are what OnApply reads, never the lists.
void CSamplesFilterPage::onListChanged(int listId, int editId) {
    if (m_updating)
        return;
    SetDlgItemText(editId, GetSelectedItems(listId));
}

void CSamplesFilterPage::onTextChanged(int editId, int listId) {
    if (m_updating)
        return;
    // Set while this handler writes, so that the list and text changes it causes do not start it
    // again.
    m_updating = true;
    const std::wstring text = GetDlgItemText(editId);
    selectNamed(listId, text);
    if (editId == 1011) {
        // New instruments: their tubes and technicians.
        fill(1008, "Tray", text);
        fill(1009, "Technician", text);
        // The refilled lists have no selection, so the texts that go with them are emptied too.
        // Tray and technician names typed for the former instruments are dropped.
        SetDlgItemText(1012, L"");
        SetDlgItemText(1014, L"");
    }
    m_updating = false;
}

bool CSamplesFilterPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    ui::CWaitCursor wait;
    m_updating = true;
    fill(1008, "Tray", m_settings.instruments);
    fill(1009, "Technician", m_settings.instruments);
    fill(1007, "Instrument", L"");
    m_updating = false;
    // The instruments go in first. Their change handler refills two lists and empties fields 1012
    // and 1014, so writing those earlier would lose the stored trays and technicians.
    SetDlgItemText(1011, m_settings.instruments);
    SetDlgItemText(1014, m_settings.technicians);
    SetDlgItemText(1012, m_settings.trays);
    SetDlgItemText(1013, m_settings.sampleIds);
    if (m_outputUnsuccessful && m_outputInvalid) {
        CheckDlgButton(1031, *m_outputUnsuccessful ? 1 : 0);
        CheckDlgButton(1032, *m_outputInvalid ? 1 : 0);
    }
    if (m_settings.started()) {
        for (int id : {1007, 1008, 1009})
            GetDlgItem(id)->EnableWindow(false);
        if (m_outputUnsuccessful && m_outputInvalid)
            for (int id : {1031, 1032})
                GetDlgItem(id)->EnableWindow(false);
        // The texts are made read-only rather than disabled, so they can still be scrolled and
        // copied.
        for (int id : {1011, 1012, 1013, 1014})
            GetDlgItemAs<ui::CEdit>(id)->SetReadOnly(true);
    }
    return true;
}

// Checks the four texts before the first one is stored, so a refusal changes nothing.
bool CSamplesFilterPage::OnApply() {
    if (m_settings.started())
        return true;
    // A tab or vertical tab would shift the fields of the stored settings.
    for (int id : {1011, 1012, 1013, 1014}) {
        if (GetDlgItemText(id).find_first_of(L"\t\v") != std::wstring::npos) {
            tell(kUnstorableText, {GetDlgItemText(id)});
            return false;
        }
    }
    // Stored in quoted form. The same text is shown when the page is opened again, and QuoteList
    // leaves it as it is.
    for (const ListBinding& binding : kBindings)
        m_settings.*binding.field = QuoteList(GetDlgItemText(binding.edit), L'\'');
    m_settings.sampleIds = QuoteList(GetDlgItemText(1013), L'\'');
    if (m_outputUnsuccessful && m_outputInvalid) {
        *m_outputUnsuccessful = IsDlgButtonChecked(1031) != 0;
        *m_outputInvalid = IsDlgButtonChecked(1032) != 0;
    }
    return true;
}

// --- Port output page ---

CASCIIOutputPage::CASCIIOutputPage(CPortOutputConfig& settings, std::vector<TokenPage> tokens,
                                   HVXCMN::IPortManager& ports)
    : CPropertyPage(kTemplateId), m_settings(settings), m_tokens(std::move(tokens)), m_portManager(ports) {
    // Buttons 0 to 18 insert tokens into the template, and 19 and 20 turn the pages of tokens. The
    // handlers work on m_ports, the page's own set, until OnApply hands it over.
    onControl(1023, ui::BN_CLICKED, [this] { onAddPort(); });
    onControl(1024, ui::BN_CLICKED, [this] { onConfigurePort(); });
    onControl(1025, ui::BN_CLICKED, [this] { onDeletePort(); });
    onControl(1002, ui::BN_CLICKED, [this] { onHeaderFooter(false); });
    onControl(1003, ui::BN_CLICKED, [this] { onHeaderFooter(true); });
    onControl(1000, ui::EN_CHANGE, [this] {
        // Each change goes straight to the selected port. With no port selected the name is empty
        // and nothing is stored.
        if (CPortStateAndOutputFormat* port = m_ports.find(selectedName()))
            port->recordTemplate = GetDlgItemText(1000);
    });
    for (int i = 0; i < 21; ++i) {
        onControl(kButtonIds[i], ui::BN_CLICKED, [this, i] {
            const int pages = int(m_tokens.size());
            // With step captions set, button 19 goes back and button 20 forward, and both stop at
            // the ends.
            if (i == 19 && !m_previousCaption.empty()) {
                if (m_buttonPage > 0)
                    showButtonPage(m_buttonPage - 1);
                return;
            }
            if (i == 20) {
                if (!m_nextCaption.empty() && m_buttonPage + 1 < pages)
                    showButtonPage(m_buttonPage + 1);
                return;
            }
            // Without step captions button 19 goes round: with three pages it shows 0, 1, 2 and
            // then 0 again.
            if (i == 19) {
                if (pages > 0)
                    showButtonPage((m_buttonPage + 1) % pages);
                return;
            }
            // A page may have fewer tokens than there are buttons, and there may be no pages at
            // all.
            if (m_buttonPage >= int(m_tokens.size()) || i >= int(m_tokens[std::size_t(m_buttonPage)].buttons.size()))
                return;
            const TokenButton& button = m_tokens[std::size_t(m_buttonPage)].buttons[std::size_t(i)];
            if (!button.insert)
                return;
            // The focus goes to the template first, so that a dialog's Cancel leaves the caret there.
            GotoDlgCtrl(GetDlgItem(1000));
            // No text comes back when the token's dialog was cancelled, and the template then
            // stays as it is.
            if (std::optional<std::wstring> text = button.insert())
                insertToken(*text);
        });
    }
    onNotify(1026, ui::LVN_ITEMCHANGED, [this](ui::NMHDR& header, ui::LRESULT&) {
        auto& change = reinterpret_cast<ui::NMLISTVIEW&>(header);
        // The row losing the selection must be dealt with first. storeSelected finds the port
        // through m_selected, which still names the old row here.
        if (change.uOldState & ui::LVIS_SELECTED) {
            storeSelected();
            m_selected = -1;
            enableControls(false);
        }
        if (change.uNewState & ui::LVIS_SELECTED) {
            m_selected = change.iItem;
            if (!m_settings.started())
                enableControls(true);
            const CPortStateAndOutputFormat* port = m_ports.find(selectedName());
            // m_selected already names the new row, which matters because writing the field can
            // run its change handler. With the old row still set, the new port's template would be
            // stored in the old port.
            SetDlgItemText(1000, port ? port->recordTemplate : std::wstring());
            CheckRadioButton(1015, 1027, !port || port->useUSLocale ? 1015 : 1027);
        }
    });
    onMessage(ui::WM_COMMANDHELP, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        return ShowFrameworkHelp(m_helpTopic.empty() ? std::wstring(kPortOutputHelp) : m_helpTopic);
    });
    // Sent by the date page when its mode changes. The mode is kept even when no port is selected,
    // and enableControls applies it at the next selection.
    onMessage(kFilterModeMessage, [this](ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        if (wParam != 0)
            return 0;
        m_dynamic = lParam != 0;
        if (m_enabled)
            GetDlgItem(1003)->EnableWindow(!m_dynamic);
        return 0;
    });
}

// The name in the selected row, which is also the key into m_ports. It is empty when nothing is
// selected or the index is beyond the list.
std::wstring CASCIIOutputPage::selectedName() const {
    auto* list = GetDlgItemAs<ui::CListCtrl>(1026);
    return list && m_selected >= 0 && m_selected < list->GetItemCount() ? list->GetItemText(m_selected, 0)
                                                                        : std::wstring();
}

// Takes the template and the locale choice into the selected port. The locale buttons have no
// handler of their own, so the choice would be lost if this did not run before the selection
// changes and in OnApply.
void CASCIIOutputPage::storeSelected() {
    if (CPortStateAndOutputFormat* port = m_ports.find(selectedName())) {
        port->recordTemplate = GetDlgItemText(1000);
        port->useUSLocale = IsDlgButtonChecked(1015) != 0;
    }
}

// Switches the controls that need a selected port. With started settings the template field and
// the header and footer buttons keep their state, and the template becomes read-only. The two
// page-turning buttons are not touched, so tokens can be looked through either way.
void CASCIIOutputPage::enableControls(bool enable) {
    m_enabled = enable;
    const bool started = m_settings.started();
    for (int id : {1024, 1025, 1015, 1027, 1002, 1003, 1000})
        if (!(started && (id == 1002 || id == 1003 || id == 1000)))
            GetDlgItem(id)->EnableWindow(enable);
    for (int i = 0; i < 19; ++i)
        GetDlgItem(kButtonIds[i])->EnableWindow(enable && !started);
    if (!started)
        GetDlgItem(1023)->EnableWindow(true);
    // The loop above has just enabled the footer button with the others, so the mode has to be
    // applied after it: a footer is offered for a fixed range but not under dynamic update.
    if (enable && !started)
        GetDlgItem(1003)->EnableWindow(!m_dynamic);
    if (started)
        GetDlgItemAs<ui::CEdit>(1000)->SetReadOnly(true);
}

// A previous caption that is not empty switches the page from one turning button to two.
// showButtonPage and the button handlers both test for it.
void CASCIIOutputPage::setStepButtons(std::wstring previous, std::wstring next) {
    m_previousCaption = std::move(previous);
    m_nextCaption = std::move(next);
}

// Shows the captions of a token page and hides the buttons it does not use. A page number beyond
// the tokens, as with an empty list, hides all 19.
void CASCIIOutputPage::showButtonPage(int page) {
    m_buttonPage = page;
    const TokenPage* tokens = page < int(m_tokens.size()) ? &m_tokens[std::size_t(page)] : nullptr;
    for (int i = 0; i < 19; ++i) {
        const bool used = tokens && i < int(tokens->buttons.size()) && !tokens->buttons[std::size_t(i)].caption.empty();
        GetDlgItem(kButtonIds[i])->ShowWindow(used ? ui::SW_SHOW : ui::SW_HIDE);
        if (used)
            SetDlgItemText(kButtonIds[i], tokens->buttons[std::size_t(i)].caption);
    }
    ui::CWnd* turn = GetDlgItem(kButtonIds[19]);
    ui::CWnd* next = GetDlgItem(kButtonIds[20]);
    if (!m_previousCaption.empty()) {
        turn->ShowWindow(ui::SW_SHOW);
        turn->SetWindowText(m_previousCaption);
        // At either end one button is disabled. Of three pages, page 0 disables the way back and
        // page 2 the way forward, since 2 + 1 is not below 3.
        turn->EnableWindow(page > 0);
        next->ShowWindow(ui::SW_SHOW);
        next->SetWindowText(m_nextCaption);
        next->EnableWindow(page + 1 < int(m_tokens.size()));
        return;
    }
    next->ShowWindow(ui::SW_HIDE);
    turn->ShowWindow(tokens && m_tokens.size() > 1 ? ui::SW_SHOW : ui::SW_HIDE);
    if (tokens)
        SetDlgItemText(kButtonIds[19], tokens->turnCaption);
}

bool CASCIIOutputPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    auto* list = GetDlgItemAs<ui::CListCtrl>(1026);
    list->InsertColumn(0, L"Ports", ui::LVCFMT_LEFT, -1);
    m_dynamic = m_settings.dynamicUpdate(); // until the date page reports its mode
    // The page edits m_ports. The settings' own ports stay as they were, and addPort and
    // onConfigurePort still look into them to see which ports were already in use there.
    m_ports = m_settings.ports;
    PortsToEditForm(m_ports, m_settings.started());
    for (const auto& [name, port] : m_ports)
        list->InsertItem(list->GetItemCount(), name);
    // Must precede selectPort, whose notification enables the controls again for the selected
    // port.
    enableControls(false);
    if (list->GetItemCount() > 0)
        selectPort(0);
    else
        CheckRadioButton(1015, 1027, 1015);
    showButtonPage(0);
    return true;
}

// Only sets the list's state. The list's change notification then updates m_selected and loads the
// port's template and locale.
void CASCIIOutputPage::selectPort(int index) {
    GetDlgItemAs<ui::CListCtrl>(1026)->SetItemState(index, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
}

// Inserts at the start of the selection without replacing the selected text, and puts the caret
// after the token. In "ab" with the caret at 1, the token "XY" gives "aXYb" with the caret at 3.
void CASCIIOutputPage::insertToken(const std::wstring& text) {
    auto* edit = GetDlgItemAs<ui::CEdit>(1000);
    GotoDlgCtrl(edit);
    int start = 0, end = 0;
    edit->GetSel(start, end);
    std::wstring current = edit->GetWindowText();
    start = std::clamp(start, 0, int(current.size()));
    current.insert(std::size_t(start), text);
    edit->SetWindowText(current);
    edit->SetSel(start + int(text.size()), start + int(text.size()));
    // Stored directly, so the port has the new text whether or not writing the field runs the
    // change handler.
    if (CPortStateAndOutputFormat* port = m_ports.find(selectedName()))
        port->recordTemplate = current;
}

// Adds a port to the page's set and selects it. False means that nothing was added, and except for
// a failed list insertion the user has been told why.
bool CASCIIOutputPage::addPort(const std::wstring& name, const std::wstring& options, int portType) {
    if (name.empty()) {
        tell(kNoPortSelected);
        return false;
    }
    if (m_ports.find(name)) {
        tell(kPortAlreadyAdded, {name});
        return false;
    }
    // A port in the stored settings may have one watcher on its own account. If it was deleted
    // here and is added again with one watcher, 1 < 1 lets it through. A port new to the settings
    // is refused with one watcher, as 0 < 1, unless its options are the preset ones.
    const unsigned used = m_settings.ports.find(name) ? 1 : 0;
    if (options != kPresetOptions && used < m_portManager.getWatcherCount(name)) {
        tell(kPortInUseText, {name, options});
        return false;
    }
    auto* list = GetDlgItemAs<ui::CListCtrl>(1026);
    const int item = list->InsertItem(list->GetItemCount(), name);
    if (item < 0)
        return false;
    auto port = std::make_unique<CPortStateAndOutputFormat>();
    port->portOptions = options;
    port->portType = portType;
    // The port has to be in the set before its row is selected, because the selection handler
    // looks it up by name.
    m_ports.set(name, std::move(port));
    selectPort(item);
    return true;
}

void CASCIIOutputPage::onAddPort() {
    std::wstring name;
    std::wstring options = kPresetOptions;
    bool reconnect = false;
    HVXCMN::HVXPortType type = HVXCMN::HVXPortSerial;
    ORVANTA_COMMON_GUI::CPortSelectDlg dialog(m_portManager, false, name, options, reconnect,
                                              ORVANTA_COMMON_GUI::CPortSelectDlg::kSerialPorts |
                                                  ORVANTA_COMMON_GUI::CPortSelectDlg::kNewFile,
                                              type, true, true, this);
    if (dialog.DoModal() != ui::IDOK)
        return;
    addPort(name, options, int(type));
}

void CASCIIOutputPage::onConfigurePort() {
    const std::wstring name = selectedName();
    if (name.empty())
        return;
    // Only names starting with COM in any case, such as "com3", have options to set here. Other
    // ports, such as files, get a message instead.
    if (upperText(name.substr(0, 3)) != L"COM") {
        ui::AfxMessageBox(FrameworkString(kSerialOnly), ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    CPortStateAndOutputFormat* port = m_ports.find(name);
    if (!port)
        return;
    std::wstring chosen = name;
    std::wstring options = port->portOptions;
    bool reconnect = false;
    HVXCMN::HVXPortType type = HVXCMN::HVXPortType(port->portType);
    ORVANTA_COMMON_GUI::CPortSelectDlg dialog(m_portManager, false, chosen, options, reconnect,
                                              ORVANTA_COMMON_GUI::CPortSelectDlg::kSerialPorts, type, false, true,
                                              this);
    if (dialog.DoModal() != ui::IDOK)
        return;
    if (chosen.empty()) {
        tell(kNoPortSelected);
        return;
    }
    const unsigned used = m_settings.ports.find(name) ? 1 : 0;
    // Unchanged options are always accepted. Changed ones are accepted when nobody beyond this
    // export watches the port, counted as in addPort, though here the preset options get no
    // exception.
    if (options == port->portOptions || used >= m_portManager.getWatcherCount(name))
        port->portOptions = options;
    else
        tell(kPortInUseText, {name, options});
}

void CASCIIOutputPage::onDeletePort() {
    auto* list = GetDlgItemAs<ui::CListCtrl>(1026);
    const int index = m_selected;
    const std::wstring name = selectedName();
    if (name.empty() || !m_ports.find(name))
        return;
    m_ports.remove(name);
    // Cleared before the row goes. The index would otherwise name the next row, and a deselection
    // notice during the deletion would store the deleted port's template there.
    m_selected = -1;
    list->DeleteItem(index);
    if (list->GetItemCount() > 0) {
        // Selects the row that moved up into the gap, or the last row when the deleted one was
        // last: with three rows, deleting index 2 selects index 1.
        selectPort(std::min(index, list->GetItemCount() - 1));
    } else {
        SetDlgItemText(1000, L"");
        enableControls(false);
    }
}

void CASCIIOutputPage::onHeaderFooter(bool footer) {
    CPortStateAndOutputFormat* port = m_ports.find(selectedName());
    if (!port) {
        tell(kNoPortSelected);
        return;
    }
    // A reference into the selected port, so OK changes the port in the page's set at once, while
    // the settings wait for OnApply.
    std::wstring& text = footer ? port->footer : port->header;
    COutputFooterHeaderDlg dialog(selectedName(), FrameworkString(footer ? 239 : 238), text, !m_settings.started(),
                                  m_delayFormat);
    if (dialog.DoModal() == ui::IDOK)
        text = dialog.text;
}

bool CASCIIOutputPage::OnApply() {
    // Brings in the locale choice of the port still selected, which no change of selection has
    // stored yet.
    storeSelected();
    std::wstring unstorable;
    const PortPageApply result = ApplyPortPage(
        m_ports, m_settings,
        [](const std::wstring& port) {
            ui::MessageBeep();
            // Asked about a port without a template. No is the default button, so a hasty Enter
            // does not accept it.
            return ui::AfxMessageBox(FrameworkMessage(kNoTemplateQuestion, {port}),
                                     ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) == ui::IDYES;
        },
        &unstorable);
    switch (result) {
    case PortPageApply::accepted:
        return true;
    case PortPageApply::noPort:
        tell(kNoPortSelected);
        return false;
    case PortPageApply::unstorable:
        tell(kUnstorableText, {unstorable});
        return false;
    // The user has just answered the question with No, so no further message is shown.
    case PortPageApply::declined:
        return false;
    }
    return false;
}

// --- The sheet ---

CExportConfigSheet::CExportConfigSheet(CPortOutputConfig& settings, std::vector<TokenPage> tokens,
                                       HVXCMN::IPortManager& ports, ui::CWnd* parent, std::string fixedCondition,
                                       ListSource source)
    : CPropertySheet(FrameworkString(270), parent), m_date(settings),
      m_samples(settings, std::move(fixedCondition), std::move(source)), m_output(settings, std::move(tokens), ports) {
    // The order matters. The date page makes the other windows from index 1 on and then returns to
    // page 0, so it must be first, and OnInitDialog sets the titles by the same indexes.
    AddPage(&m_date);
    AddPage(&m_samples);
    AddPage(&m_output);
    // F1 and the Help buttons ask the page shown.
    onMessage(ui::WM_COMMANDHELP, [this](ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        ui::CPropertyPage* page = GetActivePage();
        // The page shown answers with its own help topic. Without a page window the request counts
        // as not handled.
        return page && page->IsWindow() ? page->SendMessage(ui::WM_COMMANDHELP, wParam, lParam) : 0;
    });
}

// Removes the Apply button, so the pages' values are taken over when the sheet is confirmed with
// OK.
void CExportConfigSheet::OnInitDialog() {
    if (ui::CWnd* apply = GetDlgItem(ui::ID_APPLY_NOW))
        apply->DestroyWindow();
    // Alt and the underlined letter shows a page: "&Date Filter", "&Sample Filter", "Port &Output Format".
    SetPageTitle(0, FrameworkString(100));
    SetPageTitle(1, FrameworkString(231));
}

std::intptr_t CExportConfigSheet::DoModal() {
    ui::CWaitCursor wait;
    return CPropertySheet::DoModal();
}
