/*
 * Checks the data host behind the configuration grid at three depths: a single grid item, the cell
 * builders with their value tests, and a whole host built over fake parameters. The host tests
 * share a fixture whose build() wraps the parameters in a fake action, creates the host on it and
 * then creates the data set. From there a test edits through the cells and reads the result from
 * the parameters, or changes a parameter and looks at the cells. Editability follows the security
 * level, so a test sets the level before build() or creates the data set again after changing it.
 */
#include "kincoregui/config/ParameterCells.h"
#include "kincoregui/config/ParameterConfigDataHost.h"
#include "kincoregui/config/ParameterConfigGridItem.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "platform/ui/ModalHook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

using namespace guitest;
using namespace KV_COMMONGUI;
using ORVANTA_CMN::UserAccessLevel;

namespace {

class RecordingClient : public IGridItemClient {
public:
    // Keeps the reports in order of arrival, repeats included, because the undo test compares the
    // whole sequence and not just the last state.
    void onGridItemModified(const std::wstring& key, bool set) override { reports.push_back({key, set}); }
    std::vector<std::pair<std::wstring, bool>> reports;
};

class CountingRefreshable : public ORVANTA_CMN::IRefreshable {
public:
    // Counts the calls instead of setting a flag, so that a second refresh for the same edit would
    // show.
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Counts the begin and finish signals of a save. The signals may come from another thread than the
// test's, so both counters change under the lock and a finish wakes whoever waits.
class RecordingWatcher : public ORVANTA_CMN::IActionWatcher {
public:
    void onActionBegin(const std::wstring&) override {
        std::lock_guard guard(lock);
        ++begins;
    }
    void onActionFinish(const std::wstring&) override {
        std::lock_guard guard(lock);
        ++finishes;
        changed.notify_all();
    }
    void onActionStatus(const std::wstring&, const std::wstring&) override {}
    // The condition is tested before the first wait, so a finish that came before this call is not
    // missed, and a wake-up without a finish just waits on. Gives false when the count is not
    // reached within 60 seconds, so a lost finish fails the test instead of hanging it.
    bool waitForFinishes(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] { return finishes >= count; });
    }
    std::mutex lock;
    std::condition_variable changed;
    int begins = 0;
    int finishes = 0;
};

// Leaves the index at its default, which suits text cells. To pick from a list, a test copies the
// cell's own data and changes the index, so that the choices stay in it.
HVXCMN::GridItemData text(const std::wstring& value) {
    HVXCMN::GridItemData data;
    data.values = {value};
    return data;
}

class HostTest : public ::testing::Test {
protected:
    // May be called several times in one test: each call replaces the action and the host, so a
    // cell or parameter fetched earlier belongs to the previous ones. The group name "Setup" is
    // the one param() gives its parameters, and "Method A" turns up again in the path of the
    // defaults.
    void build(ParameterList parameters, bool runOnSave = false, ORVANTA_CMN::IDefaultInfoProvider* defaults = nullptr) {
        action = std::make_shared<FakeConfigAction>(std::move(parameters));
        actions = {action};
        host = ParameterConfigDataHost::create(actions, 1, runOnSave, defaults, refreshable, L"Setup", L"Method A");
        host->createDataSet(L"");
    }
    // Reaches the concrete host for disableEditing(), setDirty() and addClient(). A cast to a
    // reference throws on a mismatch, so the callers have no null to check.
    ParameterConfigDataHost& typed() { return dynamic_cast<ParameterConfigDataHost&>(*host); }
    // Column 0 is the label and column 1 the value, hence the default. The item is looked up anew
    // on each call, so the answer is current after the data set was created again.
    std::shared_ptr<HVXCMN::IGridItem> cell(unsigned row, unsigned column = 1) {
        return HVXCMN::gridItem(*host, row, column);
    }

    // Level 10 leaves access level 0 editable but neither level 2 nor the Defaults command; tests
    // that need those raise it to 50. Members go in reverse order of declaration, so the host is
    // destroyed first, while the security, refreshable and actions used with it still exist.
    FakeSecurity security{10};
    CountingRefreshable refreshable;
    std::shared_ptr<FakeConfigAction> action;
    ActionList actions;
    std::shared_ptr<HVXCMN::IGridDataHost> host;
};

// Defaults to a text field of access level 0, so a test names just what it varies. For a list the
// last argument holds the choices, and their order matters because choices are picked by position.
std::shared_ptr<FakeParameter> param(const std::wstring& key, const std::wstring& value,
                                     UserAccessLevel access = ORVANTA_CMN::UserAccessLevel0,
                                     ORVANTA_CMN::ConfigParameterUIType ui = ORVANTA_CMN::UITypeText,
                                     std::vector<std::wstring> acceptable = {}) {
    return std::make_shared<FakeParameter>(L"Setup", key, value, access, ui, std::move(acceptable));
}

} // namespace

// The flag of setData() separates a value from the host (false) from an edit by the user (true),
// and the edit alone marks the item modified. Traced: the reference is v, the host sets x, the
// user sets y; the first undo gives x, the second v. Each of the four steps sends a report, with
// true for a set and false for an undo.
TEST(ParameterConfigGridItemTest, UndoGoesBackToTheHostsValueThenToTheReference) {
    RecordingClient client;
    ParameterConfigGridItem item(text(L"v"), HVXCMN::EditBox, &client, L"K", nullptr, L"", L"");
    item.setData(text(L"x"), false);
    EXPECT_FALSE(item.isModified());
    item.setData(text(L"y"), true);
    EXPECT_TRUE(item.isModified());
    item.undo();
    EXPECT_EQ(item.data().text(), L"x");
    item.undo();
    EXPECT_EQ(item.data().text(), L"v");
    const std::vector<std::pair<std::wstring, bool>> expected{{L"K", true}, {L"K", true}, {L"K", false}, {L"K", false}};
    EXPECT_EQ(client.reports, expected);

    // Committing returns the text and makes it the new reference: previousData() moves from v to z
    // and the modified mark goes, although the last set was a user's edit.
    item.setData(text(L"z"), true);
    EXPECT_EQ(item.commitData(), L"z");
    EXPECT_EQ(item.previousData().text(), L"z");
    EXPECT_FALSE(item.isModified());
}

TEST(ParameterCellsTest, ValueTestsAndRangeTexts) {
    // 2.5 is accepted against an upper limit written as 2.500, so the limits belong to the range
    // and are compared as numbers, not as text.
    auto range = cells::CreateNumericDataTest({L"0.0", L"2.500"});
    EXPECT_TRUE(range->test(L"2.5", true));
    EXPECT_FALSE(range->test(L"2.55", true)); // one decimal: the places of the first text
    EXPECT_FALSE(range->test(L"3", true));
    // The first text is the greatest length. When it is empty there is no limit and 500 characters
    // pass; with 3, the four characters of "abcd" are too many.
    auto anyText = cells::CreateStringDataTest({L"", L""});
    EXPECT_TRUE(anyText->test(std::wstring(500, L'#'), true));
    auto shortText = cells::CreateStringDataTest({L"3", L""});
    EXPECT_FALSE(shortText->test(L"abcd", true));

    // Of the three values the range text shows the first and the last, 20.00 and 100.00; the
    // middle one does not appear in it. The upper limit itself passes, also when typed without
    // decimals, and 100.5 is beyond it.
    FakeParameter number(L"Setup", L"N", L"40.00", ORVANTA_CMN::UserAccessLevel0, ORVANTA_CMN::UITypeRange,
                         {L"20.00", L"40.00", L"100.00"});
    HVXCMN::GridPacket row;
    auto cell = cells::AddEditableColumnItem(number.itemDescription(), number, 0, row, nullptr);
    EXPECT_EQ(cell->rangeText(), L"Acceptable Values : [20.00 ... 100.00]");
    EXPECT_TRUE(cell->validate(text(L"100"), true));
    EXPECT_FALSE(cell->validate(text(L"100.5"), true));

    EXPECT_EQ(cells::DetermineDecimalPlaces(L"1.234"), 3u);
    EXPECT_EQ(cells::DetermineDecimalPlaces(L"12"), 0u);
}

TEST_F(HostTest, AccessLevelAgainstSecurityLevel) {
    // For each security level: is the value of access level 0, 1, 2 editable (level 3 never shows).
    const struct {
        int level;
        bool editable[3];
    } cases[] = {{10, {true, false, false}}, {49, {true, false, false}}, {50, {true, false, true}},
                 {100, {true, false, true}}};
    // 49 and 50 stand on either side of the threshold at which access level 2 becomes editable.
    // Access level 1 is shown but stays read-only at the four levels tried, even at 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        security.level = c.level;
        build({param(L"A0", L"a", ORVANTA_CMN::UserAccessLevel0), param(L"A1", L"b", ORVANTA_CMN::UserAccessLevel1),
               param(L"A2", L"c", ORVANTA_CMN::UserAccessLevel2), param(L"A3", L"d", ORVANTA_CMN::UserAccessLevel3)});
        // Four parameters make three rows, since the one of access level 3 gets none. ASSERT,
        // because the loop reads these rows; index 3 is then past the end and must answer null.
        ASSERT_EQ(host->getNumPackets(), 3u);
        for (unsigned row = 0; row < 3; ++row) {
            EXPECT_EQ(cell(row, 0)->data().text(), L"Label A" + std::to_wstring(row));
            EXPECT_EQ(cell(row)->data().text(), std::wstring(1, wchar_t(L'a' + row)));
            EXPECT_EQ(cell(row)->editType() != HVXCMN::NotEditable, c.editable[row]) << row;
            // The value is drawn disabled exactly when it cannot be edited, while the label in
            // column 0 is never drawn so.
            EXPECT_EQ(host->drawItemDisabled(row, 1), !c.editable[row]) << row;
            EXPECT_FALSE(host->drawItemDisabled(row, 0));
        }
        EXPECT_EQ(host->getGridPacket(3), nullptr);
        EXPECT_EQ(host->defaultsEnabled(), c.level > 49);

        // After disableEditing() a new data set must come out read-only throughout, even in row 0,
        // which each of the security levels leaves editable.
        typed().disableEditing();
        host->createDataSet(L"");
        for (unsigned row = 0; row < 3; ++row)
            EXPECT_EQ(cell(row)->editType(), HVXCMN::NotEditable);
    }
}

TEST_F(HostTest, EditsReachTheParameterAndItsFriendsAndUndoPutsThemBack) {
    auto mode = param(L"Mode", L"A", ORVANTA_CMN::UserAccessLevel0, ORVANTA_CMN::UITypeList, {L"A", L"B"});
    auto limit = param(L"Limit", L"10");
    mode->addFriend(limit);
    build({mode, limit});
    // The instrument model changes the friend when the mode changes.
    HVXCMN::GridItemData choice = cell(0)->data();
    // The copy keeps the choices A and B, so index 1 means B.
    choice.index = 1;
    // Goes straight to the parameter, not through its cell, and before the edit: the edit of Mode
    // must then find 20 in its friend and bring it into the grid, with a single refresh.
    limit->setValue(L"20", false);
    cell(0)->setData(choice, true);
    EXPECT_EQ(mode->value(), L"B");
    EXPECT_EQ(cell(1)->data().text(), L"20");
    EXPECT_EQ(refreshable.refreshes, 1);

    // Undoing Mode alone restores the friend as well: Mode goes from B back to A, and Limit from
    // 20 to 10 in both its cell and its parameter.
    cell(0)->undo();
    EXPECT_EQ(mode->value(), L"A");
    EXPECT_EQ(cell(1)->data().text(), L"10");
    EXPECT_EQ(limit->value(), L"10");
}

// Following friends without a stop would go from First to Second and back for ever, so that the
// test returns at all is the main result. Second keeps its 2: a friend is not given the edited
// value.
TEST_F(HostTest, FriendsThatDependOnEachOtherEnd) {
    auto first = param(L"First", L"1");
    auto second = param(L"Second", L"2");
    first->addFriend(second);
    second->addFriend(first);
    build({first, second});
    cell(0)->setData(text(L"5"), true);
    EXPECT_EQ(first->value(), L"5");
    EXPECT_EQ(cell(1)->data().text(), L"2");
    cell(0)->undo();
    EXPECT_EQ(first->value(), L"1");
}

// The default of a text parameter is the new text itself, that of a list is a position counted
// from 0: "2" turns Mode into C, the third choice. Other has two choices, so "5" leaves its B
// alone.
TEST_F(HostTest, DefaultsByTextAndByChoicePosition) {
    FakeCapableKinematic provider;
    security.level = 50;
    build({param(L"Name", L"n"), param(L"Mode", L"A", ORVANTA_CMN::UserAccessLevel0, ORVANTA_CMN::UITypeList,
                                       {L"A", L"B", L"C"}),
           param(L"Other", L"B", ORVANTA_CMN::UserAccessLevel0, ORVANTA_CMN::UITypeList, {L"A", L"B"})},
          false, &provider);
    // A position past the choices names no value and is left out.
    provider.defaults = {{L"Name", L"fresh"}, {L"Mode", L"2"}, {L"Other", L"5"}};
    ASSERT_TRUE(host->allowDefaults());
    host->restoreDefaultData();
    // The path is the method name, the character 0x0B and the group name. The escape in the
    // literal ends before the S, which is no hexadecimal digit.
    EXPECT_EQ(provider.lastDefaultsPath, std::wstring(L"Method A\x0BSetup"));
    EXPECT_EQ(action->parameter(L"Name")->value(), L"fresh");
    EXPECT_EQ(action->parameter(L"Mode")->value(), L"C");
    EXPECT_EQ(cell(2)->data().text(), L"B");
    EXPECT_EQ(action->parameter(L"Other")->value(), L"B");

    // Below level 50 the Defaults command does nothing.
    security.level = 10;
    // The host was built at level 50 and is not built again, so the level has to be read when the
    // command is called. If it were not, the value would become "later".
    provider.defaults = {{L"Name", L"later"}};
    host->restoreDefaultData();
    EXPECT_EQ(action->parameter(L"Name")->value(), L"fresh");
}

// Without the installation's defaults file (or without an entry for the group) Defaults must not
// pass in silence: the user is told, and the values stay.
TEST_F(HostTest, DefaultsThatCannotBeReadAreToldToTheUser) {
    FakeCapableKinematic provider; // no defaults: as a missing file answers
    security.level = 50;
    build({param(L"Name", L"n")}, false, &provider);
    std::vector<std::wstring> messages;
    // Answers the message box in the user's place, so the test does not block, and keeps the text
    // of message boxes alone.
    platform::ui::ScopedModalHook hook([&](platform::ui::ModalRequest& request) {
        if (request.kind == platform::ui::ModalKind::MessageBox)
            messages.push_back(request.text);
        return int(platform::ui::IDOK);
    });
    host->restoreDefaultData();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"defaults file is missing"), std::wstring::npos);
    EXPECT_EQ(action->parameter(L"Name")->value(), L"n");

    // Once there is an entry, the same call works without a word: the count of 1 is still the
    // message from before.
    provider.defaults = {{L"Name", L"fresh"}};
    host->restoreDefaultData();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(action->parameter(L"Name")->value(), L"fresh");
}

// Z is neither A nor B, and showing one of those instead would hide the real value. The second
// check keeps the index a valid position in the cell's values.
TEST_F(HostTest, AChoiceValueOutsideTheChoicesIsShownAsItIs) {
    build({param(L"Mode", L"Z", ORVANTA_CMN::UserAccessLevel0, ORVANTA_CMN::UITypeList, {L"A", L"B"})});
    EXPECT_EQ(cell(0)->data().text(), L"Z");
    EXPECT_LT(cell(0)->data().index, cell(0)->data().values.size());
}

TEST_F(HostTest, ALoweredLevelLeavesNoEditableCellBehind) {
    security.level = 50;
    build({param(L"Guarded", L"old", ORVANTA_CMN::UserAccessLevel2)});
    // Makes sure the cell was editable to begin with; otherwise the checks below would pass for a
    // cell that never could write.
    ASSERT_EQ(cell(0)->editType(), HVXCMN::EditBox);
    security.level = 10;
    host->createDataSet(L"");
    // The instrument's value changes meanwhile; marking everything for saving must not bring back
    // the value the manager's cell held.
    action->parameter(L"Guarded")->setValue(L"new", false);
    // Taken after the test's own setValue(), so that a later difference can come from the save
    // alone. The value by itself would not reveal a write of the same text.
    const int writes = action->parameter(L"Guarded")->writes;
    typed().setDirty();
    host->saveData(L"");
    EXPECT_EQ(action->parameter(L"Guarded")->value(), L"new");
    EXPECT_EQ(action->parameter(L"Guarded")->writes, writes);
}

TEST_F(HostTest, SaveSignalsBeginAndEndAndRunsTheActionsWhenAsked) {
    for (bool runOnSave : {false, true}) {
        SCOPED_TRACE(runOnSave);
        build({param(L"Name", L"n")}, runOnSave);
        auto watcher = std::make_shared<RecordingWatcher>();
        typed().addClient(watcher);
        cell(0)->setData(text(L"edited"), true);
        host->saveData(L"");
        // With no actions to run, the save is over when saveData() returns, so the counts are
        // checked before any wait. With actions to run the finish may come later, hence the wait
        // below.
        if (!runOnSave) {
            EXPECT_EQ(watcher->begins, 1);
            EXPECT_EQ(watcher->finishes, 1);
            EXPECT_EQ(action->runs, 0);
        }
        ASSERT_TRUE(watcher->waitForFinishes(1));
        EXPECT_EQ(watcher->begins, 1);
        EXPECT_EQ(action->runs, runOnSave ? 1 : 0);
        if (runOnSave) {
            // The context is the number build() passes to create(), written as text.
            EXPECT_EQ(action->lastRunContext, L"1");
        }
        EXPECT_GE(action->refreshes, 1);
        EXPECT_FALSE(cell(0)->isModified());
        EXPECT_EQ(action->parameter(L"Name")->value(), L"edited");
        // Ends this round's host while its watcher still exists, before the next round builds
        // another.
        host.reset();
    }
}

// Running on save is asked for, but the list of actions is empty, so no action's end can bring the
// finish. The save must send it anyway, or a client that locks itself at the begin would stay
// locked.
TEST_F(HostTest, ASaveThatRunsNothingStillEnds) {
    ActionList none;
    auto empty = ParameterConfigDataHost::create(none, 0, true, nullptr, refreshable, L"Setup", L"");
    auto watcher = std::make_shared<RecordingWatcher>();
    dynamic_cast<ParameterConfigDataHost&>(*empty).addClient(watcher);
    empty->createDataSet(L"");
    empty->saveData(L"");
    EXPECT_EQ(watcher->begins, 1);
    EXPECT_EQ(watcher->finishes, 1);
}
