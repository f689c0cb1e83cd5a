/*
 * Checks the commands of the sample table on a fake tray of six positions: choosing methods and
 * identifiers, deleting and inserting, copying and pasting, and assigning identifiers in sequence.
 * The tests act through SampleCommands objects and read the result from the tray. Tray and
 * clipboard belong to the fixture, so they outlast the commands object that changed them.
 * Positions in the tray's "fixed" set may not change, and several cases turn on how a command
 * treats them.
 */
#include "kincoregui/samples/SampleCommands.h"

#include "TrayTestDoubles.h"

#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "platform/system/UserNumbers.h"

#include <gtest/gtest.h>

namespace {

using KV_COMMONGUI::SampleCommands;
using traytest::FakeTray;
using Ids = std::vector<std::wstring>;

class SampleCommandsTest : public ::testing::Test {
protected:
    SampleCommandsTest() : m_tray(std::make_shared<FakeTray>(6)) {}

    // Builds the commands on the tray of the moment, so it has to be called again after a test
    // replaces m_tray.
    SampleCommands commands(std::shared_ptr<FakeTray> tray = nullptr) {
        return SampleCommands(&m_instrument, 0, tray ? tray : m_tray, &m_factory.factory, m_clipboard, L"Unknown");
    }
    // setSampleMethod() takes a position in the list of methods, so the name is looked up on each
    // call. An unknown name fails the test; the 0 is there just to return something.
    std::size_t method(const std::wstring& name) {
        const auto list = commands().methods();
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (list[k].name == name)
                return k;
        }
        ADD_FAILURE() << "no such method";
        return 0;
    }
    std::size_t fake() { return method(kvtest::FakeKVTestAction::fakeDescription().name); }
    // Choosing this method empties a position, whose identifier then reads "-".
    std::size_t null() { return method(KV_COMMON::NullMethod::methodDescription().name); }

    // Fills the rows with samples "s<row>".
    void fill(const std::vector<int>& rows) {
        SampleCommands c = commands();
        for (int row : rows) {
            // The method comes first: an identifier given to an empty position would bring in the
            // default method instead of the fake one.
            c.setSampleMethod(fake(), row);
            c.setSampleID(row, L"s" + std::to_wstring(row));
        }
    }
    // Null when the position has no action or its action cannot be configured, as the cast gives
    // null in both cases.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter(int row, const std::wstring& key) {
        auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(m_tray->getAction(row).get());
        return configurable ? configurable->getConfigParameter(key, 0) : nullptr;
    }
    // Here n counts from 1, as in the key "Test Temp 1". The text is turned back into a number, so
    // the tests do not depend on how it is formatted.
    double temperature(int row, int n) {
        double value = 0;
        EXPECT_TRUE(platform::numbers::fromUserText(parameter(row, L"Test Temp " + std::to_wstring(n))->toString(L""), value));
        return value;
    }

    traytest::TrayInstrument m_instrument;
    traytest::TrayFactory m_factory;
    KV_COMMONGUI::SampleClipboard m_clipboard;
    std::shared_ptr<FakeTray> m_tray;
};

TEST_F(SampleCommandsTest, MethodsAndIdentifiers) {
    SampleCommands c = commands();
    c.setSampleMethod(fake(), 0);
    EXPECT_EQ(m_tray->ids()[0], L"Unknown"); // a row without identifier gets the default one
    c.setSampleID(0, L"  A-1  ");
    c.setSampleMethod(fake(), 0);
    EXPECT_EQ(m_tray->ids()[0], L"A-1"); // another method keeps it
    c.setSampleID(0, L"   ");
    EXPECT_EQ(m_tray->ids()[0], L"Unknown");
    c.setSampleMethod(null(), 0);
    EXPECT_EQ(m_tray->ids()[0], L"-");
    // A pasted identifier is held to what can be typed.
    c.setSampleID(3, L"O'Neil, \"A\" 12345678901234567890");
    // The apostrophe, comma and quotes are dropped first, and the rest is cut to 21 characters:
    // the 8 of "ONeil A " with its last space, and 13 of the 20 digits.
    EXPECT_EQ(m_tray->ids()[3], L"ONeil A 1234567890123");
    c.setSampleID(1, L"B"); // an empty position takes the default method first
    EXPECT_EQ(m_tray->ids()[1], L"B");
    m_tray->fixed = {2};
    // Neither call may touch the fixed position, so it still reads "-" after both.
    c.setSampleID(2, L"C");
    c.setSampleMethod(fake(), 2);
    EXPECT_EQ(m_tray->ids()[2], L"-");
}

TEST_F(SampleCommandsTest, DeleteAndInsertStopAtPositionsThatMayNotChange) {
    struct Case {
        const char* name;
        std::set<int> fixed;
        bool insert;
        std::vector<int> selected;
        Ids after;
        // The row the command returns for selection afterwards, -1 for none.
        int select;
    };
    // Deleting closes the gap by moving later rows up, which a fixed position forbids. With 4
    // fixed and rows 1 and 5 selected, row 5 is emptied but row 1 stays, since its removal would
    // move s4.
    const Case cases[] = {
        {"delete two", {}, false, {1, 3}, {L"s0", L"s2", L"s4", L"s5", L"-", L"-"}, 1},
        {"delete before a running position", {4}, false, {1, 5}, {L"s0", L"s1", L"s2", L"s3", L"s4", L"-"}, 1},
        {"delete rows 0 and 1", {}, false, {0, 1}, {L"s2", L"s3", L"s4", L"s5", L"-", L"-"}, 0},
        {"insert at the end of the first block", {}, true, {1, 2, 4}, {L"s0", L"s1", L"-", L"s2", L"s3", L"s4"}, 3},
        {"insert before a running position", {5}, true, {2}, {L"s0", L"s1", L"s2", L"s3", L"s4", L"s5"}, 3},
        {"insert without selection", {}, true, {}, {L"s0", L"s1", L"s2", L"s3", L"s4", L"s5"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_tray = std::make_shared<FakeTray>(6);
        fill({0, 1, 2, 3, 4, 5});
        // Set after the filling, because a fixed position would not accept its sample.
        m_tray->fixed = c.fixed;
        SampleCommands commandsNow = commands();
        // An insert pushes later rows down and the last one off the tray. For rows 1, 2 and 4 the
        // first block ends at row 2: the empty row goes there, s2 moves to row 3, which is
        // selected, and s5 is lost. With row 5 fixed nothing moves, yet the answer is still the
        // row after the selected one.
        const int select = c.insert ? commandsNow.insertAt(c.selected) : commandsNow.deleteRows(c.selected);
        EXPECT_EQ(m_tray->ids(), c.after);
        EXPECT_EQ(select, c.select);
    }
}

TEST_F(SampleCommandsTest, PasteFillsTheSelectedRowsThatMayChangeInOrder) {
    fill({0, 1});
    SampleCommands c = commands();
    c.copy({2, 0, 1}); // row order; the empty position 2 too
    ASSERT_EQ(m_clipboard.size(), 3u);
    m_tray->fixed = {3};
    c.paste({1, 3, 4, 5}); // row 3 is skipped; three entries for rows 1, 4 and 5
    // The clipboard holds s0, s1 and the empty entry. Row 1 takes s0, row 4 takes s1 and row 5
    // becomes empty; row 2 was not selected and was empty before.
    EXPECT_EQ(m_tray->ids(), (Ids{L"s0", L"s0", L"-", L"-", L"s1", L"-"}));
    EXPECT_NE(m_tray->getAction(4), m_clipboard[1]); // a new action, not the copied one

    // Pasting from an empty clipboard must leave the selected rows as they are, not empty them.
    m_clipboard.clear();
    c.paste({0, 1, 2});
    EXPECT_EQ(m_tray->ids(), (Ids{L"s0", L"s0", L"-", L"-", L"s1", L"-"}));
}

TEST_F(SampleCommandsTest, PastedTemperaturesKeepTheRunnableOnesInOrder) {
    fill({0});
    parameter(0, L"Test Temp 1")->setValue(L"100", false);
    parameter(0, L"Test Temp 2")->setValue(L"55", false); // not offered by the tray
    parameter(0, L"Test Temp 3")->setValue(L"40", false);
    SampleCommands c = commands();
    c.copy({0});
    c.paste({1});
    EXPECT_EQ(m_tray->ids()[1], L"s0");
    // 55 is left out and 40 moves up from slot 3 to slot 2, so no gap remains among the used
    // slots. Slots 3 and 4 hold the largest double, the mark of an unused one.
    EXPECT_DOUBLE_EQ(temperature(1, 1), 100.0);
    EXPECT_DOUBLE_EQ(temperature(1, 2), 40.0);
    EXPECT_DOUBLE_EQ(temperature(1, 3), std::numeric_limits<double>::max());
    EXPECT_DOUBLE_EQ(temperature(1, 4), std::numeric_limits<double>::max());
}

TEST_F(SampleCommandsTest, SequentialIdentifiersGiveEmptyPositionsTheDefaultMethod) {
    fill({1});
    // Three rows but two identifiers: row 1 changes from s1 to P1, the empty row 2 takes P2, and
    // row 3 stays empty because the identifiers have run out.
    commands().assignIDs({1, 2, 3}, {L"P1", L"P2"});
    EXPECT_EQ(m_tray->ids(), (Ids{L"-", L"P1", L"P2", L"-", L"-", L"-"}));
}

} // namespace
