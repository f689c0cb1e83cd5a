/*
 * Checks that ViscometerGroupArray owns the groups it holds: its destructor deletes each distinct
 * one once, however many slots point to it, and leaves alone a group removed before. The groups
 * count their own destruction in an integer of the test, which therefore has to outlive them all.
 */
#include "appcore/instruments/ViscometerGroupArray.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Counts its deletions; only the destructor matters here.
class CountedGroup : public ViscometerGroup {
public:
    explicit CountedGroup(int* deletions) : m_deletions(deletions) {}
    ~CountedGroup() override { ++*m_deletions; }

    void abortTrays() override {}
    void executeTrays(TrayWatcher*) override {}
    CChildFrame* getFrame() override { return nullptr; }
    std::wstring getHelpName() override { return {}; }
    ViscometerInstrument* getInstrumentForTray(int) override { return nullptr; }
    int getMaxTrayCount() override { return 0; }
    int getMaxViscometerCount() override { return 0; }
    std::wstring getPort() override { return {}; }
    std::wstring getType() override { return {}; }
    bool usesTrays() override { return true; }
    int getViscometerCount() override { return 0; }
    ViscometerInstrument* getViscometerInstrument(int) override { return nullptr; }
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
    int* m_deletions;
};

TEST(ViscometerPtrArrayTest, DeletesEachGroupOnceAndGivesRemovedOnesBack) {
    int deletions = 0;
    // Declared outside the block because the group is still needed after the array is gone.
    CountedGroup* kept = nullptr;
    {
        ViscometerGroupArray groups;
        auto* twice = new CountedGroup(&deletions);
        // Add returns the slot it filled; a null and a repeated pointer take slots of their own,
        // hence 0, 1, 2.
        EXPECT_EQ(groups.Add(twice), 0);
        EXPECT_EQ(groups.Add(nullptr), 1);
        EXPECT_EQ(groups.Add(twice), 2);
        kept = new CountedGroup(&deletions);
        groups.Add(kept);
        groups.Add(new CountedGroup(&deletions));
        EXPECT_EQ(groups.GetSize(), 5);
        EXPECT_EQ(groups.GetAt(3), kept);
        // With five slots the valid indexes are 0 to 4, so 5 is the first one past the end.
        EXPECT_THROW(groups.GetAt(5), std::out_of_range);
        EXPECT_THROW(groups.GetAt(-1), std::out_of_range);

        groups.RemoveAt(3); // the caller takes it back
        EXPECT_EQ(groups.GetSize(), 4);
    }
    // One deletion for the group in slots 0 and 2, one for the last group added; the null slot and
    // the removed group add none.
    EXPECT_EQ(deletions, 2);
    // This would be a second deletion if the array had still owned the group.
    delete kept;
    EXPECT_EQ(deletions, 3);
}

} // namespace
