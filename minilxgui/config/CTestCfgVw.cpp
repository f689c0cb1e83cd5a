/*
 * Connects the test page to the shared run-agreement controls: clicks and edits go to m_criteria,
 * which also shows the criteria and reads them back. ShowSettings takes them from the page's
 * working copy, and WriteSettings puts what the controls hold into the live settings.
 */
#include "minilxgui/config/CTestCfgVw.h"

namespace MINI_LX {

namespace ui = platform::ui;

CTestSetup::CTestSetup(C_Viscometer& instrument)
    : CSetupPage(instrument, kTemplate, L"Tray_settings__test.htm"),
      m_criteria(*this, CriteriaControls::IdsOf<CTestSetup>()) {
    for (int box : {kUsePercent, kUseAbsolute, kUseRsd})
        onControl(box, ui::BN_CLICKED, [this, box] { m_criteria.OnCriterionClicked(box); });
    onControl(kRequired, ui::EN_CHANGE, [this] { m_criteria.OnRequiredChanged(); });
    onControl(kMaximum, ui::EN_CHANGE, [this] { m_criteria.OnMaximumEdited(); });
}

CTestSetup::~CTestSetup() = default;

bool CTestSetup::OnInitDialog() {
    // The controls are attached before the base initialises the page, so m_criteria is ready if
    // that shows the settings.
    m_criteria.Attach();
    return CSetupPage::OnInitDialog();
}

void CTestSetup::ShowSettings() {
    if (!IsWindow())
        return;
    // Copied out so that the lock is released before the controls change.
    DropCriteria drop;
    {
        std::lock_guard lock(Copy());
        drop = Copy().drop;
    }
    m_criteria.ShowCriteria(drop);
}

void CTestSetup::WriteSettings(ViscometerSettings& live) { live.drop = m_criteria.ReadCriteria(); }

// ---- CTestCfgVw ----

CTestCfgVw::CTestCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CTestSetup>(instrument)) {}

} // namespace MINI_LX
