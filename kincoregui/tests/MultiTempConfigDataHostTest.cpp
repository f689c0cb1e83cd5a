/*
 * Checks the data host that shows twenty temperature parameters as the rows of a grid. Each test
 * sets the provider's temperatures and the user's level as needed, calls build() to make the
 * action and its host, and then calls the host as a grid would. The visible rows are compared with
 * the parameters behind them, because free slots have no row and deleting a row moves values
 * between slots. Rows count from 0, slots from 1.
 */
#include "kincoregui/config/MultiTempConfigDataHost.h"
#include "kincoregui/tests/GuiTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace guitest;
using namespace KV_COMMONGUI;

namespace {

// The host is created with something to refresh; these tests look at the data alone, so nothing
// needs to happen.
class NoRefresh : public ORVANTA_CMN::IRefreshable {
public:
    void refresh() override {}
};

class MultiTempHostTest : public ::testing::Test {
protected:
    // Twenty temperature slots, the first ones holding the given temperatures.
    void build(std::vector<std::wstring> used, bool check = false,
               ORVANTA_CMN::UserAccessLevel access = ORVANTA_CMN::UserAccessLevel0) {
        ParameterList parameters;
        // Slots past the given temperatures are filled with the free slot text, so the row count
        // equals the number of temperatures given, up to twenty.
        for (unsigned i = 0; i < 20; ++i) {
            const std::wstring n = std::to_wstring(i + 1);
            parameters.push_back(std::make_shared<FakeParameter>(
                L"Test Temps", L"Test Temp " + n, i < used.size() ? used[i] : MultiTempConfigDataHost::freeSlotText(),
                access, ORVANTA_CMN::UITypeList, std::vector<std::wstring>{}, i));
            // A known value is "1" followed by the slot number, so slot 3 holds "13". This shows
            // later which slot a moved value came from.
            if (check)
                parameters.push_back(std::make_shared<FakeParameter>(
                    L"Known Values", L"Known KV " + n, i < used.size() ? L"1" + n : L"0.000", access,
                    ORVANTA_CMN::UITypeText, std::vector<std::wstring>{}, 100 + i));
        }
        if (check)
            action = std::make_shared<FakeCheckAction>(parameters);
        else
            action = std::make_shared<FakeConfigAction>(parameters);
        // Everything is replaced on each call, so a test may build several times with different
        // temperatures, units or access.
        actions = {action};
        host = MultiTempConfigDataHost::create(actions, provider, 0, false, refreshable);
        // The rows are made here from the parameters, so changes to the provider or the security
        // belong before build().
        host->createDataSet(L"");
    }
    std::vector<std::wstring> shown() {
        std::vector<std::wstring> texts;
        for (unsigned r = 0; r < host->getNumPackets(); ++r)
            texts.push_back(HVXCMN::gridItem(*host, r, 0)->data().text());
        return texts;
    }
    static std::vector<std::wstring> choices(const std::shared_ptr<HVXCMN::GridPacket>& row) {
        // A refused insertion gives a null row; it becomes an empty list, so the comparison fails
        // cleanly instead of reading through null.
        return row ? row->items[0]->data().values : std::vector<std::wstring>{};
    }
    std::wstring slot(unsigned i) { return action->parameter(L"Test Temp " + std::to_wstring(i))->value(); }

    FakeSecurity security{10};
    FakeCapableKinematic provider;
    NoRefresh refreshable;
    std::shared_ptr<FakeConfigAction> action;
    ActionList actions;
    // Declared last and so destroyed first, before the provider and the refreshable it was created
    // with.
    std::shared_ptr<HVXCMN::IGridDataHost> host;
};

using Texts = std::vector<std::wstring>;

} // namespace

TEST_F(MultiTempHostTest, OffersOnlyTemperaturesThatKeepTheRowsAscending) {
    provider.temperatures = {25.0, 40.0, 100.0};
    build({L"25.00", L"100.00"});
    EXPECT_EQ(shown(), (Texts{L"25.00", L"100.00"}));
    // The last row already holds 100, the highest temperature on offer, so nothing can follow it.
    // Between 25 and 100 there is room for 40 alone, and the new row takes it at once.
    EXPECT_EQ(host->addPacket(), nullptr);
    EXPECT_EQ(choices(host->insertPacket(1)), (Texts{L"40.00"}));
    EXPECT_EQ(shown(), (Texts{L"25.00", L"40.00", L"100.00"}));
    EXPECT_TRUE(host->isDirty());

    provider.temperatures = {-20.0, 10.0, 40.0};
    build({L"10.00", L"40.00"});
    ASSERT_TRUE(host->preEditData(0, 0));
    // The row's own 10 stays among the choices; 40 is left out because the next row has it.
    EXPECT_EQ(HVXCMN::gridItem(*host, 0, 0)->data().values, (Texts{L"-20.00", L"10.00"}));
    // Opening the editor leaves the row's temperature as it was.
    EXPECT_EQ(HVXCMN::gridItem(*host, 0, 0)->data().text(), L"10.00");
    EXPECT_EQ(slot(1), L"10.00");
    EXPECT_TRUE(host->preEditData(0, 1));

    // The list stays in Celsius and the choices are converted: -20 × 1.8 + 32 = -4. With no rows
    // yet, all three are offered.
    provider.units = ORVANTA_CMN::TemperatureFahrenheit;
    build({});
    EXPECT_EQ(choices(host->addPacket()), (Texts{L"-4.00", L"50.00", L"104.00"}));
}

TEST_F(MultiTempHostTest, DeletingMovesTheValuesUpAndTheSaveEmptiesTheLastSlot) {
    provider.temperatures = {25.0, 40.0, 100.0};
    build({L"25.00", L"40.00", L"100.00"}, true);
    EXPECT_EQ(host->columnHeaders(), (Texts{L"Test Temperature", L"Known KV"}));
    ASSERT_TRUE(host->deletePacket(0));
    // Two rows are left, 0 and 1, so index 2 is refused.
    EXPECT_FALSE(host->deletePacket(2));
    EXPECT_EQ(shown(), (Texts{L"40.00", L"100.00"}));
    // The known values move with their temperatures: 100 came from slot 3 and keeps its "13" in
    // the second row.
    EXPECT_EQ(HVXCMN::gridItem(*host, 1, 1)->data().text(), L"13");
    host->saveData(L"");
    EXPECT_FALSE(host->isDirty());
    EXPECT_EQ(slot(1), L"40.00");
    EXPECT_EQ(slot(2), L"100.00");
    // Both parameters of the vacated slot are reset by the save, the temperature to the free text
    // and the known value to "0.000".
    EXPECT_EQ(slot(3), MultiTempConfigDataHost::freeSlotText());
    EXPECT_EQ(action->parameter(L"Known KV 3")->value(), L"0.000");
    EXPECT_EQ(action->parameter(L"Known KV 2")->value(), L"13");
}

TEST_F(MultiTempHostTest, OtherMethodsShowABlankReadOnlySecondColumn) {
    build({L"40.00"});
    EXPECT_EQ(host->columnHeaders(), (Texts{L"Test Temperature", L" "}));
    EXPECT_EQ(HVXCMN::gridItem(*host, 0, 1)->editType(), HVXCMN::NotEditable);
    EXPECT_EQ(HVXCMN::gridItem(*host, 0, 1)->data().text(), L" ");
}

TEST_F(MultiTempHostTest, TwentyRowsTakeNoMore) {
    provider.temperatures.clear();
    Texts used;
    for (int i = 0; i < 21; ++i)
        provider.temperatures.push_back(10.0 + i);
    // The rows hold 10, 12, 14 and so on up to 48, which leaves gaps between neighbours.
    for (int i = 0; i < 20; ++i)
        used.push_back(std::to_wstring(10 + 2 * i) + L".00");
    build(used);
    ASSERT_EQ(host->getNumPackets(), 20u);
    EXPECT_EQ(host->addPacket(), nullptr);
    // 11 is on offer and would fit between 10 and 12, so this refusal comes from the limit of
    // twenty and not from a lack of temperatures.
    EXPECT_EQ(host->insertPacket(1), nullptr);
}

TEST_F(MultiTempHostTest, AnAbandonedInsertionLeavesTheRowsAsBefore) {
    provider.temperatures = {25.0, 40.0, 100.0};
    build({L"25.00", L"100.00"});
    auto inserted = host->insertPacket(1);
    ASSERT_NE(inserted, nullptr);
    // Counted after the insertion, which may write to the slot itself, so that the comparison
    // covers just the emptied edit.
    const int writesBefore = action->parameter(L"Test Temp 2")->writes;
    host->postEditData(1, 0, L"");
    EXPECT_EQ(HVXCMN::gridItem(*host, 1, 0)->data().text(), L"");
    EXPECT_EQ(action->parameter(L"Test Temp 2")->writes, writesBefore);
    // The grid deletes a row whose first cell is empty.
    ASSERT_TRUE(host->deletePacket(1));
    EXPECT_EQ(shown(), (Texts{L"25.00", L"100.00"}));
    // The text is as before, but the insertion and deletion moved this row, so it still counts as
    // modified.
    EXPECT_TRUE(HVXCMN::gridItem(*host, 1, 0)->isModified());
}

TEST_F(MultiTempHostTest, RowsFollowTheAccessRuleOfTheParameterHost) {
    provider.temperatures = {25.0, 40.0, 100.0};
    const struct {
        int level;
        ORVANTA_CMN::UserAccessLevel access;
        bool editingEnabled;
        bool changeable;
    } cases[] = {{10, ORVANTA_CMN::UserAccessLevel0, true, true}, {10, ORVANTA_CMN::UserAccessLevel2, true, false},
                 {50, ORVANTA_CMN::UserAccessLevel2, true, true}, {100, ORVANTA_CMN::UserAccessLevel1, true, false},
                 {100, ORVANTA_CMN::UserAccessLevel0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " access " + std::to_string(int(c.access)) +
                     (c.editingEnabled ? "" : " disabled"));
        security.level = c.level;
        build({L"25.00", L"100.00"}, false, c.access);
        // disableEditing() is called on the concrete type. A reference cast throws if the host is
        // of another type, where a pointer would turn null.
        auto& typed = dynamic_cast<MultiTempConfigDataHost&>(*host);
        if (!c.editingEnabled) {
            typed.disableEditing();
            // The rows were built while editing was still enabled, so they are made again to take
            // up the new state.
            host->createDataSet(L"");
        }
        EXPECT_EQ(HVXCMN::gridItem(*host, 0, 0)->editType() != HVXCMN::NotEditable, c.changeable);
        EXPECT_EQ(host->preEditData(0, 0), c.changeable);
        EXPECT_EQ(host->insertPacket(1) != nullptr, c.changeable);
        EXPECT_EQ(host->deletePacket(0), c.changeable);
        // Both outcomes end with two rows: either one is inserted and one deleted, or both calls
        // are refused. The first slot tells them apart, 40 having moved up in place of 25.
        EXPECT_EQ(host->getNumPackets(), 2u);
        EXPECT_EQ(slot(1), c.changeable ? L"40.00" : L"25.00");
    }
}
