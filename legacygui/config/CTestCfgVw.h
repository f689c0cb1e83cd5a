#pragma once

// Test settings: per tube how many determinations a measurement makes and when two efflux times
// agree (the tube's drop criteria). OK writes both pages into the tubes' records and stores the
// settings; nothing is sent to the instrument. GUI thread.

#include "legacy/record/ViscometerSettings.h"
#include "legacygui/config/CConfigView.h"
#include "platform/ui/CPropertyPage.h"

#include <array>
#include <memory>

class CNumEdit;

namespace LX_41 {

class ORVANTA_EXPORT CTestSetup : public platform::ui::CPropertyPage {
public:
    static constexpr unsigned kTemplate = 6002;
    static constexpr int kRequired = 3060, kRequiredSpin = 1057, kMaximum = 1020, kMaximumSpin = 1010,
                         kMaximumLabel = 6004, kUsePercent = 3058, kUseAbsolute = 3057, kUseGreater = 1071,
                         kPercent = 1042, kAbsolute = 1043, kPercentLabel = 1061, kAbsoluteLabel = 1060,
                         kAlwaysMaximum = 1056, kSuccessive = 1062, kAny = 1065;
    // A difference outside 0.01 to 100 is taken as the default.
    static constexpr double kDefaultPercent = 0.35, kDefaultAbsolute = 0.2;

    CTestSetup(ViscometerSettings& live);
    ~CTestSetup() override;

    bool OnInitDialog() override;
    void OnOK() override;
    // The copy back to its defaults, shown.
    void RestoreTestDefaults();

private:
    void ShowSettings();
    void UpdateEnabling();
    void OnRequiredChanged();
    void OnMaximumChanged();
    void OnCriterionClicked(int other);
    int Position(int spin) const;
    void SetPosition(int spin, int position);

    ViscometerSettings& m_live;
    ViscometerSettings m_copy;
    std::unique_ptr<CNumEdit> m_percent, m_absolute;
    bool m_showing = false;
};

class ORVANTA_EXPORT CTestCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 607;
    CTestCfgVw(CTrayViscometer& instrument, std::wstring actionName);
    CTestSetup& TestPage(int tube) { return *m_pages[std::size_t(tube)]; }

protected:
    std::shared_ptr<platform::ui::CPropertyPage> Page(int tube) override { return m_pages[std::size_t(tube)]; }
    void ApplyChanges() override;
    void RestoreDefaults() override;

private:
    std::array<std::shared_ptr<CTestSetup>, 2> m_pages;
};

} // namespace LX_41
