// The group lists of the "View Instrument Group" and "Save Instrument" dialogs, over a manager of
// made-up groups.
#include "appcore/common/CoreLibrary.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/dialogs/CGroupLoad.h"
#include "appcore/dialogs/CInstrStr.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/tests/CoreUiTestSupport.h" // one offscreen QApplication for the run
#include "platform/system/Paths.h"
#include "platform/system/Resources.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/ModalHook.h"
#include "viscocommon/InvalidException.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;

// Answers only what the lists need: port, type and whether the group uses trays. The other
// overrides do nothing or return an empty value, except the two instrument getters, which throw,
// so code that reaches for an instrument gets an exception instead of a null pointer.
class Group final : public ViscometerGroup {
public:
    Group(std::wstring port, std::wstring type, bool trays) : m_port(std::move(port)), m_type(std::move(type)), m_trays(trays) {}

    std::wstring getPort() override { return m_port; }
    std::wstring getType() override { return m_type; }
    bool usesTrays() override { return m_trays; }

    void abortTrays() override {}
    void executeTrays(TrayWatcher*) override {}
    CChildFrame* getFrame() override { return nullptr; }
    std::wstring getHelpName() override { return {}; }
    ViscometerInstrument* getInstrumentForTray(int) override { throw InvalidException(); }
    int getMaxTrayCount() override { return 0; }
    int getMaxViscometerCount() override { return 0; }
    int getViscometerCount() override { return 0; }
    ViscometerInstrument* getViscometerInstrument(int) override { throw InvalidException(); }
    bool hide() override { return true; }
    void pauseTrays() override {}
    void searchForInstruments() override {}
    void restoreConfiguration() override {}
    void resumeTrays() override {}
    void saveConfiguration() override {}
    void washTrays(TrayWatcher*) override {}
    bool trayAvailableToAbort() override { return false; }
    bool trayAvailableToPause() override { return false; }
    bool trayAvailableToResume() override { return false; }
    bool trayAvailableToRun() override { return false; }
    bool view(int, bool) override { return false; }

private:
    std::wstring m_port;
    std::wstring m_type;
    bool m_trays;
};

class Groups final : public InstrumentManager {
public:
    std::vector<std::unique_ptr<Group>> groups;
    // Counts calls to pollForInstruments, which does nothing else; the Save Instrument test uses
    // it to see that the refresh button polls exactly once.
    int polls = 0;

    // This class offers no count, so the throw is what marks the end: with the fixture's four
    // groups, 0 to 3 answer and 4 throws. The pointer stays owned by the groups vector; reordering
    // that vector changes a group's index but leaves the pointer valid.
    ViscometerGroup* getGroup(int index) override {
        if (index < 0 || index >= int(groups.size()))
            throw InvalidException();
        return groups[std::size_t(index)].get();
    }
    void pollForInstruments() override { ++polls; }

    std::vector<ViscometerArrayMonitor*> monitors; // by handle; null once removed

    // The handle is the position in the vector, so the first monitor gets 0. Slots are not reused
    // after a removal.
    int addMonitor(ViscometerArrayMonitor* monitor) override {
        monitors.push_back(monitor);
        return int(monitors.size()) - 1;
    }
    // Nulls the slot instead of erasing it, because erasing would shift the later monitors and
    // make their handles point at the wrong entry. A handle beyond the end throws from at().
    void removeMonitor(int handle) override { monitors.at(std::size_t(handle)) = nullptr; }
    // Passes a null array, so a monitor cannot learn from the call what changed and has to read
    // the groups again. A monitor may remove itself during the call, as that only nulls its slot,
    // but must not add one, since push_back could move the vector under this loop.
    void notifyMonitors() override {
        for (ViscometerArrayMonitor* monitor : monitors)
            if (monitor)
                monitor->onArrayChanged(nullptr);
    }
    void shutdown() override {}
    ViscometerInstrument* getInstrument(int, int) override { throw InvalidException(); }
    bool hideGroup(int) override { return true; }
    void saveWindowLayout() override {}
    void reportError(CViscoException*) override {}
    void restoreWindowLayout() override {}
    void viewGroup(int) override {}
    void beginInstrumentSearch() override {}
    bool instrumentSearchRunning() override { return false; }
    void stopInstrumentSearch() override {}
};

// Saved settings by type; only listing is used here.
class Settings final : public InstrumentArchive {
public:
    std::map<std::wstring, std::vector<std::wstring>> names;

    // Appends to the output without clearing it and keeps the order in which the test gave the
    // names, so any sorting seen in a dialog is not done here. A type without an entry, such as
    // MiniLX, gets an empty one from operator[] and adds nothing.
    void listStates(std::vector<std::wstring>& output, std::wstring type) override {
        const auto& found = names[type];
        output.insert(output.end(), found.begin(), found.end());
    }
    void deleteState(std::wstring) override {}
    void loadSettings(std::wstring, ViscometerInstrument*, int) override {}
    void loadSettings(std::wstring, int, int, int) override {}
    int chooseSettings(ViscometerInstrument*) override { return 0; }
    int chooseGroup(const int*) override { return -1; }
    void saveGroupSettingsAs(const int*) override {}
    void saveSettingsAs(ViscometerInstrument*) override {}
    void saveSettingsAs(int, int) override {}
    void saveSettings(std::wstring, int, int) override {}
    void saveSettings(std::wstring, ViscometerInstrument*) override {}
};

// One line of a group list as the user sees it, plus the item data behind it, which is the group's
// index in the manager and not its row. The defaulted comparison lets a test check a whole list,
// order included, in one expectation.
struct Row {
    std::wstring port;
    std::wstring type;
    int group;
    bool operator==(const Row&) const = default;
};

// Reads column 0 as port, column 1 as type and the item data as group index. The list pointer is
// used unchecked, so the id must belong to a list control of that dialog; the calls here come from
// inside a modal hook, while the dialog is up.
std::vector<Row> rows(ui::CWnd& dialog, int listId) {
    auto* list = dialog.GetDlgItemAs<ui::CListCtrl>(listId);
    std::vector<Row> result;
    for (int i = 0; i < list->GetItemCount(); ++i)
        result.push_back(Row{list->GetItemText(i, 0), list->GetItemText(i, 1), int(list->GetItemData(i))});
    return result;
}

// The last argument is the mask, so only the selected bit of this row is touched. Other rows are
// not deselected here; that is left to the list control.
void select(ui::CWnd& dialog, int listId, int row) {
    dialog.GetDlgItemAs<ui::CListCtrl>(listId)->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
}

class InstrumentSettingsListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.groups.push_back(std::make_unique<Group>(L"COM1", L"TLX-41", true));
        // The one group without trays. No expected list contains it, so from here on row numbers
        // and group indexes differ: with nothing else left out, row 1 is group 2 and row 2 is
        // group 3.
        manager.groups.push_back(std::make_unique<Group>(L"COM2", L"VI Match", false));
        manager.groups.push_back(std::make_unique<Group>(L"COM3", L"MiniLX", true));
        manager.groups.push_back(std::make_unique<Group>(L"Net 10.0.0.5", L"TLX62", true));
    }

    Groups manager;
};

TEST_F(InstrumentSettingsListsTest, GroupChooserListsTrayGroupsNotLeftOutAndReturnsTheChosenIndex) {
    // Indexes of groups to leave out, ended by -1. Index 2 is MiniLX, so with the trayless group 1
    // also missing, groups 0 and 3 remain.
    const int leaveOut[] = {2, -1};
    CGroupLoad dialog(leaveOut, nullptr, &manager);
    std::vector<std::wstring> messages;
    // The hook stands in for the user: it is called for the dialog and for message boxes alike,
    // and its return value is the button pressed. It captures the dialog and the messages by
    // reference, so both are declared before it.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            messages.push_back(request.text);
            return int(ui::IDOK);
        }
        if (request.round == 0) {
            EXPECT_EQ(rows(dialog, CGroupLoad::kGroupListId),
                      (std::vector<Row>{{L"COM1", L"TLX-41", 0}, {L"Net 10.0.0.5", L"TLX62", 3}}));
            // State 0 under the selected mask clears the preselected first row, so the OK that
            // follows has no group to return. The dialog must then show its message and stay open,
            // which brings the hook back for a second round.
            dialog.GetDlgItemAs<ui::CListCtrl>(CGroupLoad::kGroupListId)->SetItemState(0, 0, ui::LVIS_SELECTED);
        } else {
            // Row 1 is the network group, whose index is 3. Returning the row instead of the item
            // data would give 1 and fail the last check.
            select(dialog, CGroupLoad::kGroupListId, 1);
        }
        return int(ui::IDOK);
    });
    APPCORE::CoreResourceScope resources;
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Please select an instrument group."});
    EXPECT_EQ(dialog.selectedGroup(), 3);
}

// The families' searches hand their groups over in any order: the chooser lists and preselects the
// same group whatever the order was, so Enter opens the same group at every start.
TEST_F(InstrumentSettingsListsTest, GroupChooserListsTheGroupsInTheSameOrderWhateverOrderTheyWereFound) {
    // After reversing, the network group has index 0, MiniLX 1, VI Match 2 and the COM1 group 3.
    // The rows must still start with COM1, so the item data is expected to read 3, 1, 0.
    std::reverse(manager.groups.begin(), manager.groups.end());
    CGroupLoad dialog(nullptr, nullptr, &manager);
    ui::ScopedModalHook hook([&](ui::ModalRequest&) {
        EXPECT_EQ(rows(dialog, CGroupLoad::kGroupListId),
                  (std::vector<Row>{{L"COM1", L"TLX-41", 3}, {L"COM3", L"MiniLX", 1}, {L"Net 10.0.0.5", L"TLX62", 0}}));
        return int(ui::IDOK);
    });
    APPCORE::CoreResourceScope resources;
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.selectedGroup(), 3) << "the first listed is preselected";
}

// The user double-clicks the group, as the mouse delivers it: the dialog ends as OK would.
TEST_F(InstrumentSettingsListsTest, ADoubleClickOnAGroupOpensIt) {
    CGroupLoad dialog(nullptr, nullptr, &manager);
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        EXPECT_EQ(request.kind, ui::ModalKind::Dialog) << "no message: a group is chosen";
        if (request.round == 0) {
            // The widget has to be shown and laid out before the clicks, as their position is
            // taken from the row's rectangle on screen.
            dialog.widget()->show();
            auto* tree = qobject_cast<QTreeWidget*>(dialog.GetDlgItemAs<ui::CListCtrl>(CGroupLoad::kGroupListId)->widget());
            // The third row is the network group, index 3. The rectangle is in viewport
            // coordinates, which is why the clicks go to the viewport and not to the tree itself.
            const QPoint centre = tree->visualItemRect(tree->topLevelItem(2)).center();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
        }
        return int(ui::IDCANCEL); // only reached when the double click left the dialog open
    });
    APPCORE::CoreResourceScope resources;
    // The hook itself answers IDCANCEL, so IDOK can only have come from the double click.
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.selectedGroup(), 3);
}

// The instrument search hands its groups over while the user already has the dialog open.
TEST_F(InstrumentSettingsListsTest, GroupsHandedOverWhileTheChooserIsOpenJoinItsList) {
    // Sets the groups aside so that the dialog opens over an empty manager; they are handed back
    // one by one inside the hook.
    std::vector<std::unique_ptr<Group>> found = std::move(manager.groups);
    manager.groups.clear();
    CGroupLoad dialog(nullptr, nullptr, &manager);
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        EXPECT_EQ(request.kind, ui::ModalKind::Dialog) << "nothing to choose from yet";
        EXPECT_TRUE(rows(dialog, CGroupLoad::kGroupListId).empty());
        manager.groups.push_back(std::move(found[0]));
        // Adding to the vector tells nobody; this call is what makes the dialog refill. The list
        // is read straight afterwards, so the refill has to happen within the notification.
        manager.notifyMonitors();
        EXPECT_EQ(rows(dialog, CGroupLoad::kGroupListId), (std::vector<Row>{{L"COM1", L"TLX-41", 0}}));
        // The user's choice stays while more come.
        for (std::size_t g = 1; g < found.size(); ++g)
            manager.groups.push_back(std::move(found[g]));
        auto* list = dialog.GetDlgItemAs<ui::CListCtrl>(CGroupLoad::kGroupListId);
        list->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        manager.notifyMonitors();
        // All four groups are back, but the one without trays is not listed.
        EXPECT_EQ(rows(dialog, CGroupLoad::kGroupListId).size(), 3u);
        // Row 2 is the network group. The group added next is listed after it, so the selection
        // should still be on row 2 when the list has been refilled.
        select(dialog, CGroupLoad::kGroupListId, 2);
        manager.groups.push_back(std::make_unique<Group>(L"Port 9", L"TLX-42", true));
        manager.notifyMonitors();
        EXPECT_EQ(list->GetNextItem(-1, ui::LVNI_SELECTED), 2);
        // Searching on from row 2 finds nothing more, so the refill kept the choice without
        // selecting a second row.
        EXPECT_EQ(list->GetNextItem(2, ui::LVNI_SELECTED), -1);
        return int(ui::IDOK);
    });
    {
        APPCORE::CoreResourceScope resources;
        EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    }
    EXPECT_EQ(dialog.selectedGroup(), 3);
    // Closed, it watches no longer.
    EXPECT_EQ(manager.monitors, std::vector<ViscometerArrayMonitor*>{nullptr});
}

TEST_F(InstrumentSettingsListsTest, SaveInstrumentDialogListsTheGroupsAndTheirSavedSettings) {
    Settings settings;
    // Given in reverse alphabetical order on purpose of the check below, which expects "Check"
    // before "Night run".
    settings.names[L"TLX62"] = {L"Night run", L"Check"};
    settings.names[L"TLX-41"] = {L"Daily"};
    CInstrStr dialog(nullptr, nullptr, &settings, &manager);
    ui::ScopedModalHook hook([&](ui::ModalRequest&) {
        EXPECT_EQ(rows(dialog, CInstrStr::kGroupListId),
                  (std::vector<Row>{{L"COM1", L"TLX-41", 0}, {L"COM3", L"MiniLX", 2}, {L"Net 10.0.0.5", L"TLX62", 3}}));
        // The first group is selected and its settings are listed, sorted, the first copied as name.
        auto* saved = dialog.GetDlgItemAs<ui::CListCtrl>(CInstrStr::kSettingsListId);
        EXPECT_EQ(saved->GetItemCount(), 1);
        EXPECT_EQ(dialog.GetDlgItemText(CInstrStr::kNameId), L"Daily");
        // Moving to the TLX62 group must replace the single "Daily" entry with that type's two
        // settings, not add to it.
        select(dialog, CInstrStr::kGroupListId, 2);
        EXPECT_EQ(saved->GetItemCount(), 2);
        EXPECT_EQ(saved->GetItemText(0, 0), L"Check");
        EXPECT_EQ(saved->GetItemText(1, 0), L"Night run");

        // No monitor is notified here, so the new group can appear only through the refresh
        // button. The manager then holds five groups, of which four use trays.
        manager.groups.push_back(std::make_unique<Group>(L"Port 9", L"TLX-42", true));
        dialog.PressButton(CInstrStr::kRefreshId);
        EXPECT_EQ(manager.polls, 1);
        EXPECT_EQ(rows(dialog, CInstrStr::kGroupListId).size(), 4u);
        return int(ui::IDCANCEL);
    });
    APPCORE::CoreResourceScope resources;
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
}

TEST_F(InstrumentSettingsListsTest, SaveInstrumentHelpIsLookedForInTheProgramsFolder) {
    Settings settings;
    CInstrStr dialog(nullptr, nullptr, &settings, &manager);
    // The dialog is never run for this. The expected topic is the help file's path, then "::/" and
    // the page inside it, and the list must hold this one entry alone.
    EXPECT_EQ(coretest::helpTopicsOf(dialog),
              std::vector<std::wstring>{platform::paths::programFolder().wstring() +
                                        L"/orvanta.chm::/ORVANTA/Save_instrument_dialog.htm"});
}

} // namespace
