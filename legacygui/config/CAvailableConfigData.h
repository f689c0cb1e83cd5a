#pragma once

// The security levels view's answers to its lists: the level column offers "Technician" and
// "Manager"; every cell may be edited (its column decides whether it has an editor); there are no
// ranges. The configuration and the service list behave alike. GUI thread.

#include "legacygui/controls/HVXAvailableData.h"
#include "platform/system/Export.h"

namespace LX_41 {

class ORVANTA_EXPORT CAvailableConfigData : public HVXAvailableData {
public:
    static constexpr int kLevelColumn = 1;

    std::wstring GetChoice(int row, int column, int index) override;
    std::wstring GetDependentText(int row, int column) override;
    void GetDoubleRange(int row, int column, HVXDataPoint<double>& range, int& precision) override;
    void GetIntRange(int row, int column, HVXDataPoint<int>& range) override;
};

class ORVANTA_EXPORT CAvailableServiceData : public CAvailableConfigData {};

// The text of a level: 10 technician, 50 manager, 100 service; empty for any other.
ORVANTA_EXPORT std::wstring LevelText(int level);
// The level a list row's text stands for: technician 10, anything else 50.
ORVANTA_EXPORT int LevelOfText(const std::wstring& text);

} // namespace LX_41
