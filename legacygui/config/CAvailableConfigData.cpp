/*
 * Supplies the choices of the security level column and translates between level numbers and their
 * display texts. The texts come from the module's string resources, so both directions depend on
 * the same strings being loaded.
 */
#include "legacygui/config/CAvailableConfigData.h"

#include "legacygui/ModuleResources.h"
#include "viscocommon/InvalidException.h"

namespace LX_41 {

namespace {

constexpr unsigned kStrTechnician = 383, kStrManager = 384, kStrService = 385;
constexpr int kTechnician = 10, kManager = 50, kService = 100;

} // namespace

// Row plays no part. Index 0 and 1 of the level column have a text; another index or column
// throws.
std::wstring CAvailableConfigData::GetChoice(int, int column, int index) {
    // A manager may lower an action to technicians or keep it for managers, never more.
    if (column == kLevelColumn && index == 0)
        return ModuleString(kStrTechnician);
    if (column == kLevelColumn && index == 1)
        return ModuleString(kStrManager);
    throw InvalidException();
}

std::wstring CAvailableConfigData::GetDependentText(int, int) { return {}; }

void CAvailableConfigData::GetDoubleRange(int, int, HVXDataPoint<double>&, int&) { throw InvalidException(); }

void CAvailableConfigData::GetIntRange(int, int, HVXDataPoint<int>&) { throw InvalidException(); }

std::wstring LevelText(int level) {
    switch (level) {
    case kTechnician:
        return ModuleString(kStrTechnician);
    case kManager:
        return ModuleString(kStrManager);
    case kService:
        return ModuleString(kStrService);
    default:
        return {};
    }
}

// Not a full inverse of LevelText: the service text and an empty text both come back as 50.
int LevelOfText(const std::wstring& text) { return text == ModuleString(kStrTechnician) ? kTechnician : kManager; }

} // namespace LX_41
