// The security levels window: which entries a user sees, a level changed through the list and
// saved with the settings, entries that may not change, the user's level gating, a failed store.

#include "legacygui/config/CSecLevelCfgVw.h"

#include "legacygui/controls/HVXEditList.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalHook.h"
#include "uictrls/HVXInPlaceEdit.h"
#include "viscocommon/InvalidException.h"
#include "platform/ui/TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// The recording services, with a store that can fail.
class StoreFailingServices : public RecordingServices {
public:
    // Fails before the base class is reached, so a failed store leaves no record in stored().
    bool storeSettingsChecked(const std::wstring& id, ViscometerInstrument& instrument) override {
        if (fail)
            return false;
        return RecordingServices::storeSettingsChecked(id, instrument);
    }
    // Atomic, so the test can switch it while another thread is storing.
    std::atomic<bool> fail{false};
};

// Opens the security levels window on services whose store can be made to fail. Levels are changed
// through the list's own drop-down and then read back from the driver, which shows whether an edit
// has left the window.
class CSecLevelCfgVwTest : public ConfigViewTest {
protected:
    // m_store is already made when this body runs, because member initialisers come first. Both
    // pointers then share one object: the base works with m_services, and the tests reach the fail
    // switch through m_store.
    CSecLevelCfgVwTest() { m_services = m_store; }
    CSecLevelCfgVw* open() { return ConfigViewTest::open<CSecLevelCfgVw>(2, true); } // "Security Level Configuration"
    // Handling one event can post another, hence several rounds. Used where there is no condition
    // to wait for, above all to show that nothing happens.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static std::vector<std::wstring> column(HVXEditList& list, int c) {
        std::vector<std::wstring> texts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            texts.push_back(list.CellText(row, c));
        return texts;
    }
    // Picks a choice in the level cell of a row, as the user does: Enter opens the drop-down.
    static void choose(HVXEditList& list, int row, int choice) {
        list.SetFocus();
        // The list takes its current cell from these two fields, so they are set before the key is
        // sent; column 1 holds the level.
        list.currentRow = unsigned(row);
        list.currentColumn = 1;
        QTest::keyClick(list.widget(), Qt::Key_Return);
        settle();
        auto* combo = dynamic_cast<HVXCMN::HVXInPlaceComboBox*>(list.editor());
        // The cast gives null both for no editor and for one of another type. A failed ASSERT
        // leaves this helper but not the calling test.
        ASSERT_NE(combo, nullptr);
        combo->SetCurSel(choice);
        // Taking the focus back to the list ends the edit and puts the choice into the cell.
        list.SetFocus();
        settle();
        ASSERT_EQ(list.editor(), nullptr);
    }
    // Asks the driver, not the window, so an edit not yet saved does not show here.
    int level(const std::wstring& name) { return m_driver->GetRequiredLevel(name); }

    std::shared_ptr<StoreFailingServices> m_store = std::make_shared<StoreFailingServices>();
};

TEST_F(CSecLevelCfgVwTest, AManagerSetsAnAdjustableLevelAndSaveStoresIt) {
    // Raised above the manager's 50 before the window opens, which takes this entry off the list:
    // six rows remain of the seven a service user sees.
    m_driver->GetActionSecurities(0)->SetLevel(L"Energy Saver Configuration", 100);
    m_services->level = 50;
    platform::resources::setLanguageOverride("ru");
    CSecLevelCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ConfigList().CellText(0, 1), L"Руководитель");
    saveImage(*view->GetParentFrame(), "lx41_security_levels_ru.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    // Russian stays on for the first window, and the second one is opened in English for the text
    // comparisons.
    platform::resources::setLanguageOverride("");
    click(*view, ui::IDCANCEL);
    ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));

    view = open();
    ASSERT_TRUE(view);
    HVXEditList& config = view->ConfigList();
    // Adjustable entries at the manager's level or below, in table order; neither the fixed
    // entries (print, setup) nor one kept for service.
    ASSERT_EQ(config.GetItemCount(), 6);
    EXPECT_EQ(config.CellText(0, 0), L"Instrument Settings");
    // The list shows a title, not the name the level is stored under: this row is the entry called
    // Wash Configuration.
    EXPECT_EQ(config.CellText(3, 0), L"Tray Settings : Wash ");
    EXPECT_EQ(column(config, 1), std::vector<std::wstring>(6, L"Manager"));
    EXPECT_EQ(view->ServiceList().GetItemCount(), 0) << "no service entry is adjustable";

    // Choice 0 is Technician, level 10. The edit stays in the list until Save.
    choose(config, 3, 0);
    EXPECT_EQ(config.CellText(3, 1), L"Technician");
    EXPECT_EQ(level(L"Wash Configuration"), 50) << "nothing changes before Save";
    saveImage(*view->GetParentFrame(), "lx41_security_levels_en.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});

    const int notified = m_services->notifications();
    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(level(L"Wash Configuration"), 10);
    EXPECT_EQ(m_driver->GetActionSecurityLevel(L"Wash Configuration"), 10);
    // A row that was listed but not edited is saved with the level it had.
    EXPECT_EQ(level(L"General Configuration"), 50);
    EXPECT_EQ(level(L"Energy Saver Configuration"), 100) << "an entry not listed keeps its level";
    EXPECT_GT(m_services->notifications(), notified);
    ASSERT_EQ(m_services->stored().count(settingsKey()), 1u);
    EXPECT_TRUE(m_services->reports().empty());

    // The stored record carries the new level into a fresh table.
    m_driver->GetActionSecurities(0)->SetLevel(L"Wash Configuration", 50);
    // The line above puts the table back to 50, so the 10 read next can come from the stored
    // record alone.
    m_driver->loadTray(1, m_services->stored().at(settingsKey()));
    EXPECT_EQ(level(L"Wash Configuration"), 10);
}

TEST_F(CSecLevelCfgVwTest, EntriesThatMayNotChangeAreRefused) {
    CActionSecuritiesArray& config = *m_driver->GetActionSecurities(0);
    const struct {
        const wchar_t* name;
        int level;
        bool taken;
    } cases[] = {
        {L"Wash Configuration", 10, true},   {L"Wash Configuration", 100, true},
        {L"Wash Configuration", 75, false},  {L"LX41 Setup", 10, false},
        {L"LX41 Print Settings", 50, false}, {L"No Such Action", 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)) << " " << c.level);
        // Read anew for each case, because a taken case changes it: the refused 75 must leave the
        // 100 set just before.
        const std::optional<int> before = config.Level(c.name);
        EXPECT_EQ(config.SetAdjustableLevel(c.name, c.level), c.taken);
        EXPECT_EQ(config.Level(c.name), c.taken ? std::optional<int>(c.level) : before);
    }
    // The last case taken left this entry at 100; it goes back to 50 before the window opens.
    config.SetLevel(L"Wash Configuration", 50);

    // A service user sees every adjustable entry and none other; rows are neither added nor removed.
    CSecLevelCfgVw* view = open();
    ASSERT_TRUE(view);
    HVXEditList& list = view->ConfigList();
    ASSERT_EQ(list.GetItemCount(), 7);
    list.SetFocus();
    list.currentRow = 2;
    list.currentColumn = 0;
    // In an editable list these keys could add or remove a row; here the row count must stay and
    // no editor may open.
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete}) {
        QTest::keyClick(list.widget(), key);
        settle();
        EXPECT_EQ(list.GetItemCount(), 7);
        EXPECT_EQ(list.editor(), nullptr);
    }
    list.currentColumn = 0;
    // The same key opens the drop-down in column 1, as choose() relies on; in column 0 it must do
    // nothing.
    QTest::keyClick(list.widget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(list.editor(), nullptr) << "the action names are not edited";
}

TEST_F(CSecLevelCfgVwTest, TheUsersLevelGatesTheViewAndItsSave) {
    m_services->level = 10;
    // The index is the one open() uses. The unique_ptr owns the action if one is returned after
    // all, so a failing test does not leak it.
    EXPECT_THROW(std::unique_ptr<Action>(m_driver->createServiceAction(2)), InvalidException)
        << "technicians are not offered the view";

    m_services->level = 50;
    CSecLevelCfgVw* view = open();
    ASSERT_TRUE(view);
    // Leaves an unsaved change of General Configuration from 50 to 10 in the list, which neither
    // the refused Save nor Cancel may carry into the driver.
    choose(view->ConfigList(), 0, 0);
    // The level drops while the window is open, and the view has to notice it without being
    // reopened.
    m_services->level = 10;
    EXPECT_TRUE(guitest::pumpUntil([&] { return !view->GetDlgItem(ui::IDOK)->IsWindowEnabled(); }));
    EXPECT_TRUE(view->GetDlgItem(CFormCfgVw::kSecurityNote)->IsWindowVisible());
    // Pressed although the button is disabled, to show that no save gets through that way either.
    press(*view, ui::IDOK);
    settle();
    EXPECT_EQ(childCount(), 1u) << "the view stays open";
    EXPECT_EQ(level(L"General Configuration"), 50);
    EXPECT_TRUE(m_services->stored().empty());

    m_services->level = 50;
    EXPECT_TRUE(guitest::pumpUntil([&] { return view->GetDlgItem(ui::IDOK)->IsWindowEnabled(); }));
    EXPECT_FALSE(view->GetDlgItem(CFormCfgVw::kSecurityNote)->IsWindowVisible());
    // The edit is still pending and Save is allowed again, so an unchanged level afterwards is due
    // to Cancel.
    click(*view, ui::IDCANCEL);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(level(L"General Configuration"), 50) << "Cancel discards the edit";
}

TEST_F(CSecLevelCfgVwTest, TheListsMenuIsAManagersAndBeepsBelow) {
    m_services->level = 50;
    CSecLevelCfgVw* view = open();
    ASSERT_TRUE(view);
    HVXEditList& config = view->ConfigList();
    // The menu position is worked out from row 0, which therefore has to exist.
    ASSERT_GE(config.GetItemCount(), 2);
    config.SetFocus();
    settle();
    int menus = 0;
    // Counts popup menus and no other kind of box; the answer 0 picks no menu item.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        menus += request.kind == ui::ModalKind::PopupMenu;
        return 0;
    });
    auto* tree = qobject_cast<QTreeWidget*>(config.widget());
    ASSERT_NE(tree, nullptr);
    const QRect cell = tree->visualItemRect(tree->topLevelItem(0));
    const QPoint at(cell.left() + 10, cell.center().y());
    // Emits the widget's own signal in place of a right click, at a point inside the first row.
    emit tree->customContextMenuRequested(at);
    settle();
    EXPECT_EQ(menus, 1);

    // No messages are pumped between this and the next request, so the level must be looked up
    // when the menu is asked for.
    m_services->level = 10;
    const unsigned beeps = ui::beepCount();
    emit tree->customContextMenuRequested(at);
    settle();
    EXPECT_EQ(menus, 1);
    // Compared with the count taken just before, since the counter may already stand above zero.
    EXPECT_EQ(ui::beepCount(), beeps + 1);
    click(*view, ui::IDCANCEL);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
}

TEST_F(CSecLevelCfgVwTest, AFailedStoreIsReported) {
    // Set before the window opens; the store is refused when Save reaches it.
    m_store->fail = true;
    CSecLevelCfgVw* view = open();
    ASSERT_TRUE(view);
    choose(view->ConfigList(), 1, 0);
    press(*view, ui::IDOK);
    // The window closes even though the store fails, so the failure has to be told through the
    // reports.
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(level(L"Tube Configuration"), 10) << "the new level holds in memory";
    // Waits for the report, which need not be there yet when the window has gone.
    ASSERT_TRUE(m_services->waitForReports(1));
}

} // namespace
} // namespace LX_41
