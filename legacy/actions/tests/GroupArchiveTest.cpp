// What the group configuration dialogs do on OK: the records per instrument, the overwrite
// question, restoring as sample information, one instrument's archive failure, and the names listed.

#include "legacy/actions/GroupArchive.h"

#include "appcore/database/InstrumentArchive.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <set>

namespace LX_41 {
namespace {

// Checks the group save, restore, offer and listing functions against two in-memory fakes, with no
// hardware or database behind them. The instrument fake answers from a few plain fields, and the
// archive fake writes a line to a log for each record saved or loaded. A test sets up the fakes
// first, then calls the function and compares the returned outcome with the log, the settings
// names and the callback counts. Ids placed in the archive's failing set make it throw, which
// shows how errors travel back to the caller.
class Instrument : public ViscometerInstrument {
public:
    explicit Instrument(std::wstring name, bool runnable = true, int trays = 1)
        : m_name(std::move(name)), m_runnable(runnable), m_trays(trays) {}
    void abortTray(int) override {}
    void executeTray(int, TrayWatcher*) override {}
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int) override { return nullptr; }
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int) override { return nullptr; }
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int) override { return nullptr; }
    int getTrayCount() override { return m_trays; }
    std::wstring getTrayName(int) override { return {}; }
    std::wstring getType() override { return L"MiniLX"; }
    std::wstring getDisplayName() override { return L"MiniLX on COM3"; }
    std::wstring getName() override { return m_name; }
    std::wstring getSettingsName() override { return settingsName; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring) override {}
    void setSettingsName(std::wstring name) override { settingsName = std::move(name); }
    int connect() override { return 0; }
    bool trayAvailableToAbort(int) override { return false; }
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int) override { return false; }
    // While busyTray is -1 it matches no real tray number, so m_runnable alone decides.
    bool trayAvailableToRun(int tray) override { return m_runnable && tray != busyTray; }
    void washTray(int, TrayWatcher*) override {}

    std::wstring settingsName;
    int busyTray = -1;

private:
    std::wstring m_name;
    bool m_runnable;
    int m_trays;
};

// Keeps what is stored and loaded; the ids in failing throw as the archive does.
class Archive : public InstrumentArchive {
public:
    void deleteState(std::wstring) override {}
    void loadSettings(std::wstring id, ViscometerInstrument* instrument, int flags) override {
        // The check comes before the log entry, so a record that fails leaves no trace in the log.
        Fail(id);
        log.push_back(L"load " + id + L" " + instrument->getName() + L" " + std::to_wstring(flags));
    }
    void loadSettings(std::wstring, int, int, int) override {}
    int chooseSettings(ViscometerInstrument*) override { return 0; }
    int chooseGroup(const int*) override { return -1; }
    void listStates(std::vector<std::wstring>& output, std::wstring type) override {
        // Listing has no record id, so the instrument type is the key looked up in the failing
        // set.
        Fail(type);
        output = listed;
    }
    void saveGroupSettingsAs(const int*) override {}
    void saveSettingsAs(ViscometerInstrument*) override {}
    void saveSettingsAs(int, int) override {}
    void saveSettings(std::wstring, int, int) override {}
    void saveSettings(std::wstring id, ViscometerInstrument* instrument) override {
        Fail(id);
        log.push_back(L"save " + id + L" " + instrument->getName());
    }

    std::vector<std::wstring> log;
    std::vector<std::wstring> listed;
    std::set<std::wstring> failing;

private:
    void Fail(const std::wstring& id) {
        if (!failing.count(id))
            return;
        ExceptionInfo info;
        // The text is the same for saves, loads and listings, so a failed load also reports
        // "cannot write".
        info.reason = L"cannot write " + id;
        throw ArchiveException(info);
    }
};

using Outcome = GroupArchive::Outcome;

// GoogleTest builds a new fixture for each test, so the log, the question count and the settings
// names start fresh every time.
class GroupArchiveTest : public ::testing::Test {
protected:
    // B cannot run a tray, yet it is still saved and restored when checked; being runnable matters
    // only to the offering test.
    Instrument m_first{L"A"}, m_second{L"B", false}, m_third{L"C"};
    // Slot 2 is empty; the third instrument is not checked.
    std::vector<GroupArchive::Slot> m_slots{
        {&m_first, L'1', true}, {&m_second, L'2', true}, {nullptr, L'3', true}, {&m_third, L'4', false}};
    Archive m_archive;
    int m_questions = 0;
    bool m_overwrite = true;
    // The names night and day count as already existing. The callback stands in for the overwrite
    // question: it counts each time it is asked and answers with m_overwrite.
    GroupArchive::Result Save(const std::wstring& name) {
        return GroupArchive::Save(m_archive, name, {L"night", L"day"}, m_slots, [&] {
            ++m_questions;
            return m_overwrite;
        });
    }
};

TEST_F(GroupArchiveTest, SavingStoresEachCheckedInstrumentUnderItsAddress) {
    // The blanks around the name are trimmed. A record id is name, colon, address, dot and type,
    // so address 1 gives "morning:1.MiniLX", while the instrument's settings name stops at
    // "morning:1".
    const auto result = Save(L"  morning ");
    EXPECT_EQ(result.outcome, Outcome::kClose);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(m_questions, 0);
    EXPECT_EQ(m_archive.log, (std::vector<std::wstring>{L"save morning:1.MiniLX A", L"save morning:2.MiniLX B"}));
    EXPECT_EQ(m_first.settingsName, L"morning:1");
    EXPECT_EQ(m_third.settingsName, L"");
}

TEST_F(GroupArchiveTest, AnExistingNameIsOverwrittenOnlyWhenTheUserSaysSo) {
    m_overwrite = false;
    EXPECT_EQ(Save(L"Night").outcome, Outcome::kClearName) << "the list finds names in any case";
    EXPECT_TRUE(m_archive.log.empty());
    EXPECT_EQ(m_questions, 1);

    m_overwrite = true;
    EXPECT_EQ(Save(L"night").outcome, Outcome::kClose);
    EXPECT_EQ(m_archive.log.size(), 2u);
    EXPECT_EQ(m_questions, 2);

    // A name of blanks only is trimmed to nothing, so the dialog stays open and the log keeps its
    // two earlier entries.
    EXPECT_EQ(Save(L"   ").outcome, Outcome::kStayOpen);
    EXPECT_EQ(m_archive.log.size(), 2u);
}

TEST_F(GroupArchiveTest, RestoringLoadsTheSampleInformationAndTellsTheMonitors) {
    int notified = 0;
    const std::wstring selected = L"night";
    m_archive.failing = {L"night:1.MiniLX"};
    const auto result = GroupArchive::Restore(m_archive, &selected, m_slots, [&] { ++notified; });
    EXPECT_EQ(result.outcome, Outcome::kClose);
    // The first instrument's record fails; the second is still restored.
    EXPECT_EQ(result.failures, std::vector<std::wstring>{L"cannot write night:1.MiniLX"});
    // The final 1 is the flags value handed to loadSettings, so a change of flags breaks this
    // comparison.
    EXPECT_EQ(m_archive.log, std::vector<std::wstring>{L"load night:2.MiniLX B 1"});
    // The callback runs once for the whole restore, not per instrument, and still runs when one
    // record has failed.
    EXPECT_EQ(notified, 1);

    // Clearing the log first lets the empty check below prove that a null selection loads nothing;
    // the dialog still closes, with no further notification.
    m_archive.log.clear();
    EXPECT_EQ(GroupArchive::Restore(m_archive, nullptr, m_slots, [&] { ++notified; }).outcome, Outcome::kClose);
    EXPECT_TRUE(m_archive.log.empty());
    EXPECT_EQ(notified, 1);
}

TEST_F(GroupArchiveTest, RestoringOffersOnlyInstrumentsThatCanRunATrayNow) {
    EXPECT_TRUE(GroupArchive::Offered(m_slots[0], true));
    // With true as the second argument the instrument must be able to run; with false it is enough
    // that the slot holds one.
    EXPECT_FALSE(GroupArchive::Offered(m_slots[1], true));
    EXPECT_TRUE(GroupArchive::Offered(m_slots[1], false));
    EXPECT_FALSE(GroupArchive::Offered(m_slots[2], false));
    EXPECT_EQ(GroupArchive::SlotText(m_first), L"MiniLX on COM3 : A");

    // An instrument of two trays is offered only while both can run.
    Instrument twoTrays{L"D", true, 2};
    const GroupArchive::Slot slot{&twoTrays, L'1', false};
    EXPECT_TRUE(GroupArchive::Offered(slot, true));
    twoTrays.busyTray = 1;
    EXPECT_FALSE(GroupArchive::Offered(slot, true));
    EXPECT_TRUE(GroupArchive::Offered(slot, false));
}

TEST_F(GroupArchiveTest, EachConfigurationIsListedOnceAndNamesWithoutAnAddressAreLeftOut) {
    // The part before the colon is the configuration name. Both night entries merge into one,
    // "loose" has no colon and is dropped, and the result keeps the order of first appearance
    // rather than sorting.
    m_archive.listed = {L"night:1", L"day:1", L"night:2", L"loose", L"day:3"};
    EXPECT_EQ(GroupArchive::Configurations(m_archive, L"MiniLX"), (std::vector<std::wstring>{L"night", L"day"}));
    // A listing failure reaches the caller as an exception, unlike a failed record in a restore,
    // which is collected in the result's failures.
    m_archive.failing = {L"MiniLX"};
    EXPECT_THROW(GroupArchive::Configurations(m_archive, L"MiniLX"), ArchiveException);
}

} // namespace
} // namespace LX_41
