/*
 * Walks the configure menu by index and compares the action names, in order, with the lists
 * expected with and without the rename entry. The walk has no count to go by: it asks for index 0,
 * 1, 2 and so on until createConfigAction throws InvalidException, which ends the list. Two
 * entries are then created directly to check their descriptions.
 */
#include "tlx60gui/MaintenanceActions.h"

#include "appcore/instruments/Action.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "viscocommon/InvalidException.h"

#include "ModuleTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::vector<std::wstring> configureMenu(moduletest::Instrument& instrument, bool withRename) {
    std::vector<std::wstring> names;
    for (int index = 0;; ++index) {
        std::unique_ptr<Action> action;
        try {
            action.reset(TLX60GUI::createConfigAction(instrument, index, withRename));
        } catch (const InvalidException&) {
            return names;
        }
        names.push_back(action->getName());
    }
}

TEST(MaintenanceMenusTest, TheConfigureMenuFollowsTheFirmware) {
    moduletest::Instrument instrument;
    const std::vector<std::wstring> older{L"Print Instrument Settings", L"Print Tube Calibration Action",
                                          L"Temperature Configuration", L"Tube Configuration",
                                          L"Default Wash Configuration", L"Method Configuration",
                                          L"Micro Boards Info", L"Tube Calibration"};
    EXPECT_EQ(configureMenu(instrument, false), older);
    std::vector<std::wstring> newer = older;
    // Position 6 follows Method Configuration (5), so Micro Boards Info moves from 6 to 7 and Tube
    // Calibration from 7 to 8.
    newer.insert(newer.begin() + 6, L"Rename Method");
    EXPECT_EQ(configureMenu(instrument, true), newer);

    std::unique_ptr<Action> tube(TLX60GUI::createConfigAction(instrument, 3, false));
    EXPECT_EQ(tube->getDescription(), L"Tray Settings : Tube");
    // Index 7 is Tube Calibration only without the rename entry.
    std::unique_ptr<Action> calibration(TLX60GUI::createConfigAction(instrument, 7, false));
    EXPECT_EQ(calibration->getDescription(), L"Tube Calibration");
}

} // namespace
