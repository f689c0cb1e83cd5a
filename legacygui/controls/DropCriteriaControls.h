#pragma once

// The run-agreement controls that the test settings pages and the viscosity action editor share:
// required and maximum determinations (spins with buddy edits), the two limits with their check
// boxes, "use greater" and the three modes. Keeps them consistent as the user changes them: the
// maximum never below the required, at least one limit on, nothing to compare with one
// determination. The owner forwards the controls' notifications. GUI thread.

#include "legacy/record/DropCriteria.h"
#include "platform/system/Export.h"

#include <memory>

class CNumEdit;

namespace platform::ui {
class CWnd;
}

namespace LX_41 {

class ORVANTA_EXPORT DropCriteriaControls {
public:
    static constexpr int kRequired = 3060, kRequiredSpin = 1057, kRequiredLabel = 1066, kMaximum = 1020,
                         kMaximumSpin = 1010, kMaximumLabel = 6004, kUsePercent = 3058, kUseAbsolute = 3057,
                         kUseGreater = 1071, kPercent = 1042, kAbsolute = 1043, kAlwaysMaximum = 1056,
                         kSuccessive = 1062, kAny = 1065;
    // A difference outside 0.01 to 100 is taken as the default.
    static constexpr double kDefaultPercent = 0.35, kDefaultAbsolute = 0.2;

    // The templates differ in the ids of the two limits' labels, and in whether the modes, too, mean
    // nothing with one determination.
    struct Layout {
        int percentLabel = 0, absoluteLabel = 0;
        bool modesNeedComparison = true;
    };

    DropCriteriaControls(platform::ui::CWnd& dialog, Layout layout);
    ~DropCriteriaControls();

    // Once the dialog's controls exist: spin ranges and buddies, number filters of the limits.
    void Attach();
    void Show(const DropCriteria& criteria);
    // As shown; unreadable or out-of-range limits read as their defaults.
    DropCriteria Read() const;
    // Below the user's level every control stays disabled.
    void SetAllowed(bool allowed);

    void OnRequiredChanged();
    void OnMaximumChanged();
    void OnCriterionClicked(int clicked);

private:
    void UpdateEnabling();
    int Position(int spin) const;
    void SetPosition(int spin, int position);

    platform::ui::CWnd& m_dialog;
    const Layout m_layout;
    std::unique_ptr<CNumEdit> m_percent, m_absolute;
    bool m_showing = false, m_allowed = true;
};

} // namespace LX_41
