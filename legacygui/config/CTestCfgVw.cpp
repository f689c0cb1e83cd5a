/*
 * Edits the drop criteria of the two tubes, one page for each. A page copies its tube's record
 * when it is made and fills the controls from the copy; OnOK reads the controls and writes the
 * criteria into the live record. Restoring defaults touches only the copy and the controls, so the
 * record changes on OK alone. The view applies both pages before it stores the settings once.
 */
#include "legacygui/config/CTestCfgVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "platform/ui/CWaitCursor.h"

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kTestHelpTopic = L"tlx4x.chm::/tlx4x/Tray_Settings__Test.htm";

} // namespace

CTestSetup::CTestSetup(ViscometerSettings& live)
    : CPropertyPage(kTemplate), m_live(live), m_copy(live),
      m_criteria(*this, {.percentLabel = kPercentLabel, .absoluteLabel = kAbsoluteLabel, .modesNeedComparison = true}) {
    onControl(kRequired, ui::EN_CHANGE, [this] { m_criteria.OnRequiredChanged(); });
    onControl(kMaximum, ui::EN_CHANGE, [this] { m_criteria.OnMaximumChanged(); });
    onCommand(kUseAbsolute, [this] { m_criteria.OnCriterionClicked(kUseAbsolute); });
    onCommand(kUsePercent, [this] { m_criteria.OnCriterionClicked(kUsePercent); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowModuleHelp(kTestHelpTopic);
        return 1;
    });
}

CTestSetup::~CTestSetup() = default;

bool CTestSetup::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_criteria.Attach();
    ShowSettings();
    return true;
}

void CTestSetup::ShowSettings() {
    if (!IsWindow())
        return;
    DropCriteria drop;
    {
        std::lock_guard lock(m_copy);
        drop = m_copy.drop;
    }
    m_criteria.Show(drop);
}

void CTestSetup::OnOK() {
    // A page whose window was never made has nothing to read and leaves its tube's record alone.
    if (!IsWindow())
        return;
    const DropCriteria drop = m_criteria.Read();
    {
        std::lock_guard lock(m_live);
        // Only the criteria are written back, so other fields changed in the record since the copy
        // was made survive.
        m_live.drop = drop;
    }
    CPropertyPage::OnOK();
}

void CTestSetup::RestoreTestDefaults() {
    m_copy.SetDefaultTestParams();
    ShowSettings();
}

// ---- CTestCfgVw ----

CTestCfgVw::CTestCfgVw(CTrayViscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle) {
    std::lock_guard lock(instrument.Data());
    // Each page keeps a reference to its tube's record, which must therefore outlive the page.
    for (std::size_t tube = 0; tube < 2; ++tube)
        m_pages[tube] = std::make_shared<CTestSetup>(instrument.Data().tubes[tube]);
}

void CTestCfgVw::RestoreDefaults() { m_pages[std::size_t(ActiveTube())]->RestoreTestDefaults(); }

void CTestCfgVw::ApplyChanges() {
    ui::CWaitCursor wait;
    m_pages[0]->OnOK();
    m_pages[1]->OnOK();
    StoreSettings();
    CloseFrame();
}

} // namespace LX_41
