// The energy saver window: editing a weekend shutdown through the spins, the spin ranges, the
// conflict with the ready day's shutdown, Disable All, OK writing the week and storing it, and the
// firmware and level gating.

#include "legacygui/config/CESCfgVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/TestSupport.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// Works the window through its own controls and notifications, so the view's handlers run as they
// do for a user, and reads results from the edits and the list.
class CESCfgVwTest : public ConfigViewTest {
protected:
    void TearDown() override {
        // Undoes the language a test may have set. TearDown also runs when an ASSERT ends a test
        // early, so the next test is not affected.
        platform::resources::setLanguageOverride("");
        ConfigViewTest::TearDown();
    }
    CESCfgVw* open() { return ConfigViewTest::open<CESCfgVw>(10); } // "Energy Saver Configuration"
    static void notify(CESCfgVw& view, int id, ui::UINT code) {
        // WM_COMMAND carries the control id in the low word and the notification code in the high
        // word, with the control's handle as the second parameter.
        view.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(id, code),
                         ui::LPARAM(view.GetDlgItem(id)->GetSafeHwnd()));
    }
    static void choose(CESCfgVw& view, int combo, int index) {
        // Setting the selection from code sends no CBN_SELCHANGE, so the notification follows by
        // hand.
        static_cast<ui::CComboBox*>(view.GetDlgItem(combo))->SetCurSel(index);
        notify(view, combo, ui::CBN_SELCHANGE);
    }
    // Gives the time edit the focus and steps its spin; the text the edit then shows.
    static std::wstring step(CESCfgVw& view, int edit, int spin, int steps) {
        // The hour and minute edits share one spin, and the focus decides which of them it
        // changes.
        view.GetDlgItem(edit)->SetFocus();
        auto* control = dynamic_cast<ui::CSpinButtonCtrl*>(view.GetDlgItem(spin));
        // One step at a time, downwards for a negative count. Steps beyond the limit leave the
        // text at the limit, which the tests use to check the ranges.
        for (int i = 0; i < std::abs(steps); ++i)
            control->Step(steps > 0 ? 1 : -1);
        return view.GetDlgItemText(edit);
    }
    static std::wstring cell(CESCfgVw& view, int row, int column) {
        return static_cast<ui::CListCtrl*>(view.GetDlgItem(CESCfgVw::kList))->GetItemText(row, column);
    }
    static bool enabled(CESCfgVw& view, int id) { return view.GetDlgItem(id)->IsWindowEnabled(); }
    // Presses Update; the message boxes it showed.
    std::vector<std::wstring> update(CESCfgVw& view) {
        std::vector<std::wstring> messages;
        // Answers each box with OK and keeps its text; an empty result therefore means that Update
        // raised no objection.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            messages.push_back(request.text);
            return int(ui::IDOK);
        });
        click(view, CESCfgVw::kUpdate);
        return messages;
    }
};

TEST_F(CESCfgVwTest, AWeekendShutdownCoversSaturdayAndSundayAndAConflictIsRefused) {
    CESCfgVw* view = open();
    ASSERT_TRUE(view);
    choose(*view, CESCfgVw::kWeekday, 5); // Friday
    EXPECT_EQ(view->GetDlgItemText(CESCfgVw::kUpdate), L"&Update Friday");
    // Changing the check from code does not notify the view; the click that follows makes it
    // react.
    view->CheckDlgButton(CESCfgVw::kDisableDay, false);
    click(*view, CESCfgVw::kDisableDay);
    EXPECT_TRUE(enabled(*view, CESCfgVw::kUpdate));
    EXPECT_FALSE(enabled(*view, CESCfgVw::kWeekday)) << "no other day while this one has changes";
    EXPECT_FALSE(enabled(*view, ui::IDOK));
    // Thirty steps are more than the hour range holds, so the edit ends at 23, and five steps down
    // from there give 18.
    EXPECT_EQ(step(*view, CESCfgVw::kShutdownHour, CESCfgVw::kShutdownSpin, 30), L"23") << "stops at 23";
    EXPECT_EQ(step(*view, CESCfgVw::kShutdownHour, CESCfgVw::kShutdownSpin, -5), L"18");
    EXPECT_EQ(step(*view, CESCfgVw::kShutdownMinute, CESCfgVw::kShutdownSpin, -1), L"00") << "stops at 0";
    choose(*view, CESCfgVw::kReadyWeekday, 1); // Monday
    EXPECT_EQ(step(*view, CESCfgVw::kReadyHour, CESCfgVw::kReadySpin, 7), L"07");
    EXPECT_TRUE(update(*view).empty());
    EXPECT_FALSE(enabled(*view, CESCfgVw::kUpdate));
    EXPECT_TRUE(enabled(*view, ui::IDOK));
    // Rows are weekdays counted from Sunday as 0, so Friday is row 5. The columns after the name
    // are enabled, shutdown and ready.
    EXPECT_EQ(cell(*view, 5, 1) + L"|" + cell(*view, 5, 2) + L"|" + cell(*view, 5, 3), L"Yes|18:00|Monday, 07:00");
    // Saturday and Sunday lie inside the Friday to Monday shutdown, so they show no times of their
    // own. Sunday is row 0, which makes the span wrap around the end of the week.
    for (int covered : {6, 0})
        EXPECT_EQ(cell(*view, covered, 1) + cell(*view, covered, 2) + cell(*view, covered, 3), L"NoN/AN/A");

    // Monday may shut down no earlier than 07:00.
    choose(*view, CESCfgVw::kWeekday, 1);
    view->CheckDlgButton(CESCfgVw::kDisableDay, false);
    click(*view, CESCfgVw::kDisableDay);
    // Monday's hour starts at the time when Friday's shutdown ends, and stepping down cannot go
    // below it.
    EXPECT_EQ(view->GetDlgItemText(CESCfgVw::kShutdownHour), L"07");
    EXPECT_EQ(step(*view, CESCfgVw::kShutdownHour, CESCfgVw::kShutdownSpin, -1), L"07");
    EXPECT_EQ(step(*view, CESCfgVw::kShutdownHour, CESCfgVw::kShutdownSpin, 10), L"17");
    EXPECT_TRUE(update(*view).empty());
    saveImage(*view->GetParentFrame(), "lx41_energy_saver.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});

    // Friday ready at 18:00 on Monday is after Monday's shutdown at 17:00.
    choose(*view, CESCfgVw::kWeekday, 5);
    // Eleven steps up from 07 give 18:00, one hour past Monday's 17:00 shutdown.
    EXPECT_EQ(step(*view, CESCfgVw::kReadyHour, CESCfgVw::kReadySpin, 11), L"18");
    EXPECT_EQ(update(*view), std::vector<std::wstring>{
                                 L"The selected Ready Time causes a conflict. Please choose another time."});
    EXPECT_TRUE(enabled(*view, CESCfgVw::kUpdate)) << "the view stays modified";
    EXPECT_FALSE(enabled(*view, ui::IDOK));
    // Twelve steps down give 06:00, which is before 17:00, so the same edit now passes.
    EXPECT_EQ(step(*view, CESCfgVw::kReadyHour, CESCfgVw::kReadySpin, -12), L"06");
    EXPECT_TRUE(update(*view).empty());

    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    {
        std::lock_guard lock(m_driver->Data());
        const auto& week = m_driver->Data().schedules;
        EXPECT_FALSE(week[5].disabled);
        EXPECT_EQ(EnergySaverWeek::MinuteOfDay(week[5].shutdownTime), 18 * 60);
        EXPECT_EQ(EnergySaverWeek::MinuteOfDay(week[5].readyTime), 6 * 60);
        // The covered flag tells days inside another day's shutdown from days that are merely
        // disabled.
        EXPECT_TRUE(week[6].disabled && week[6].covered && week[0].disabled && week[0].covered);
        // The ready time entered on Friday is also kept with Monday, the day on which it falls.
        EXPECT_EQ(EnergySaverWeek::MinuteOfDay(week[1].carriedReadyTime), 6 * 60);
        EXPECT_EQ(EnergySaverWeek::MinuteOfDay(week[1].shutdownTime), 17 * 60);
    }
    EXPECT_EQ(m_services->stored().count(settingsKey()), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(CESCfgVwTest, DisableAllClearsTheWeekAndEnablesOk) {
    {
        std::lock_guard lock(m_driver->Data());
        auto& wednesday = m_driver->Data().schedules[3];
        wednesday.disabled = 0;
        // OLE dates count in days, so the fraction 0.75 is 18 hours, shown as 18:00 below.
        wednesday.shutdownTime = OleDateTime(EnergySaverWeek::BaseDate().value() + 0.75);
    }
    // Set before the window opens so that its texts are built in Russian.
    platform::resources::setLanguageOverride("ru");
    CESCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(cell(*view, 3, 0) + L"|" + cell(*view, 3, 1) + L"|" + cell(*view, 3, 2), L"Среда|Да|18:00");
    saveImage(*view->GetParentFrame(), "lx41_energy_saver_ru.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    click(*view, CESCfgVw::kDisableAll);
    // All seven rows must read as disabled, including Wednesday, which was enabled at the start.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(cell(*view, day, 1) + cell(*view, day, 2) + cell(*view, day, 3), L"НетН/ДН/Д");
    EXPECT_TRUE(enabled(*view, ui::IDOK));
    EXPECT_FALSE(enabled(*view, CESCfgVw::kShutdownHour));
}

// One combination of firmware and user level, with the note the window should show for it. A case
// without a note expects OK to be enabled.
struct EsGateCase {
    const char* name;
    const wchar_t* firmware;
    int level;
    const wchar_t* note; // empty when hidden
};

TEST_F(CESCfgVwTest, FirmwareAndLevelGateOk) {
    // Each refused case fails on one condition only: both firmware refusals run at level 100, and
    // the low-level case has exactly version 1.02, the lowest accepted. An instrument that reports
    // no version is treated like an old one.
    const EsGateCase cases[] = {
        {"new firmware, enough level", L"01.03", 100, L""},
        {"old firmware", L"1.01", 100, L"This feature requires firmware version 1.02 or higher."},
        {"low level", L"1.02", 0, L"Changes not allowed in current security level."},
        {"no version", L"", 100, L"This feature requires firmware version 1.02 or higher."},
    };
    for (const EsGateCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The version is in place, and the lock released, before the window opens and reads
            // it.
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().firmwareVersion = c.firmware;
        }
        m_services->level = c.level;
        CESCfgVw* view = open();
        ASSERT_TRUE(view);
        const bool noted = *c.note != 0;
        EXPECT_EQ(view->GetDlgItem(CFormCfgVw::kSecurityNote)->IsWindowVisible(), noted);
        if (noted) {
            EXPECT_EQ(view->GetDlgItemText(CFormCfgVw::kSecurityNote), c.note);
        }
        EXPECT_EQ(enabled(*view, ui::IDOK), !noted);
        // Closes this case's window and waits for it, so the next case opens a new one with its
        // own firmware and level.
        click(*view, ui::IDCANCEL);
        EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    }
    EXPECT_TRUE(m_services->stored().empty()) << "Cancel stores nothing";
}

TEST(EnergySaverFirmwareTest, ReadsTheVersionWithoutTheLocale) {
    // The text is compared as a decimal number: "1.1" passes because 1.1 is above 1.02, although 1
    // is less than 2 when the parts are compared as integers. A leading zero or blank does no
    // harm, and text without a number counts as too old.
    const std::pair<const wchar_t*, bool> cases[] = {{L"1.02", true}, {L"01.03", true}, {L"1.1", true},
                                                     {L"2", true},    {L"1.01", false}, {L"0.99", false},
                                                     {L"", false},    {L"abc", false},  {L" 1.02", true}};
    // The narrow copy is for the failure message only; it converts character by character, which
    // is enough for these ASCII texts.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(EnergySaverFirmware(text), expected) << std::string(text, text + std::wcslen(text));
}

} // namespace
} // namespace LX_41
