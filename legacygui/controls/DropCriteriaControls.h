#pragma once

// The run-agreement controls that the test settings pages and the viscosity action editors share:
// required and maximum determinations (spins with buddy edits), the limits with their check boxes
// (percent and absolute difference, and on the MiniLX relative standard deviation), "use greater"
// and the three modes. Keeps them consistent as the user changes them: the maximum never below the
// required, at least one limit on, nothing to compare with one determination. The owner forwards
// the controls' notifications. GUI thread.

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

    // A further limit: its box, edit and label, and the value an unreadable or out-of-range entry reads as.
    struct Limit {
        int box = 0, edit = 0, label = 0;
        double fallback = 0;
    };
    // The templates differ in the ids of the two limits' labels, and in whether the modes, too, mean
    // nothing with one determination. The MiniLX's have their own ids for the required count and the
    // two boxes, a relative standard deviation limit, labels that follow the comparison rather than
    // their limit, and clear "use greater" when fewer than two limits are on.
    struct Layout {
        int percentLabel = 0, absoluteLabel = 0;
        bool modesNeedComparison = true;
        int required = kRequired, usePercent = kUsePercent, useAbsolute = kUseAbsolute;
        Limit rsd{}; // none while its box is 0
        bool labelsWithComparison = false, clearLoneGreater = false;
    };
    // What the controls show, whatever record a model keeps it in.
    struct Values {
        bool usePercent = true, useAbsolute = false, useRsd = false, useGreater = false;
        int mode = DropCriteria::kSuccessive;
        double percent = kDefaultPercent, absolute = kDefaultAbsolute, rsd = 0;
        int maximum = 2, required = 2;
    };

    DropCriteriaControls(platform::ui::CWnd& dialog, Layout layout);
    ~DropCriteriaControls();

    // Once the dialog's controls exist: spin ranges and buddies, number filters of the limits.
    void Attach();
    void Show(const DropCriteria& criteria);
    void ShowValues(const Values& values);
    // As shown; unreadable or out-of-range limits read as their defaults, and the maximum is the
    // required count when that is below 2.
    DropCriteria Read() const;
    Values ReadValues() const;
    // Below the user's level every control stays disabled.
    void SetAllowed(bool allowed);

    void OnRequiredChanged();
    void OnMaximumChanged();
    void OnCriterionClicked(int clicked);

private:
    void UpdateEnabling();
    int CheckedCount() const;
    int Position(int spin) const;
    void SetPosition(int spin, int position);

    platform::ui::CWnd& m_dialog;
    const Layout m_layout;
    std::unique_ptr<CNumEdit> m_percent, m_absolute, m_rsd;
    bool m_showing = false, m_allowed = true;
};

} // namespace LX_41
