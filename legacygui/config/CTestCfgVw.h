#pragma once

// Test settings: per tube how many determinations a measurement makes and when two efflux times
// agree (the tube's drop criteria). OK writes both pages into the tubes' records and stores the
// settings; nothing is sent to the instrument. GUI thread.

#include "legacy/record/ViscometerSettings.h"
#include "legacygui/config/CConfigView.h"
#include "legacygui/controls/DropCriteriaControls.h"
#include "platform/ui/CPropertyPage.h"

#include <array>
#include <memory>

namespace LX_41 {

class ORVANTA_EXPORT CTestSetup : public platform::ui::CPropertyPage {
public:
    static constexpr unsigned kTemplate = 6002;
    using Controls = DropCriteriaControls;
    static constexpr int kRequired = Controls::kRequired, kRequiredSpin = Controls::kRequiredSpin,
                         kMaximum = Controls::kMaximum, kMaximumSpin = Controls::kMaximumSpin,
                         kMaximumLabel = Controls::kMaximumLabel, kUsePercent = Controls::kUsePercent,
                         kUseAbsolute = Controls::kUseAbsolute, kUseGreater = Controls::kUseGreater,
                         kPercent = Controls::kPercent, kAbsolute = Controls::kAbsolute, kPercentLabel = 1061,
                         kAbsoluteLabel = 1060, kAlwaysMaximum = Controls::kAlwaysMaximum,
                         kSuccessive = Controls::kSuccessive, kAny = Controls::kAny;
    static constexpr double kDefaultPercent = Controls::kDefaultPercent, kDefaultAbsolute = Controls::kDefaultAbsolute;

    CTestSetup(ViscometerSettings& live);
    ~CTestSetup() override;

    bool OnInitDialog() override;
    void OnOK() override;
    // The copy back to its defaults, shown.
    void RestoreTestDefaults();

private:
    void ShowSettings();

    ViscometerSettings& m_live;
    ViscometerSettings m_copy;
    DropCriteriaControls m_criteria;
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
