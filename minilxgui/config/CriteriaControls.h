#pragma once

// The shared run-agreement controls on a MiniLX dialog (the test settings page and the viscosity
// action editors): the MiniLX's own ids for the required count, the two boxes and the relative
// standard deviation limit, its labels enabled with the comparison, "use greater" cleared when
// fewer than two limits stay on, the MiniLX's record in and out, and, once one determination is
// left, the required count's first digit selected. GUI thread.

#include "legacygui/controls/DropCriteriaControls.h"
#include "minilx/record/DropCriteria.h"

namespace MINI_LX {

class ORVANTA_EXPORT CriteriaControls : public LX_41::DropCriteriaControls {
public:
    // The ids that differ between the MiniLX's templates.
    struct Ids {
        int required = 0, usePercent = 0, useAbsolute = 0, useRsd = 0, rsd = 0;
        int percentLabel = 0, absoluteLabel = 0, rsdLabel = 0;
    };

    // The ids a dialog class names as its own.
    template <class Dialog> static constexpr Ids IdsOf() {
        return {Dialog::kRequired, Dialog::kUsePercent,   Dialog::kUseAbsolute,   Dialog::kUseRsd,
                Dialog::kRsd,      Dialog::kPercentLabel, Dialog::kAbsoluteLabel, Dialog::kRsdLabel};
    }

    CriteriaControls(platform::ui::CWnd& dialog, const Ids& ids);

    void ShowCriteria(const DropCriteria& drop);
    // As shown; an unreadable or out-of-range limit reads as its default.
    DropCriteria ReadCriteria() const;
    // After the user's change of the maximum.
    void OnMaximumEdited();

private:
    platform::ui::CWnd& m_dialog;
    const int m_required;
};

} // namespace MINI_LX
