#include "legacygui/config/CTestCfgVw.h"

#include "appcore/dialogs/CNumEdit.h"
#include "legacy/actions/CTrayViscometer.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kTestHelpTopic = L"tlx4x.chm::/tlx4x/Tray_Settings__Test.htm";

// A difference as typed, or the fallback when it is unreadable or outside 0.01 to 100.
double DifferenceOrDefault(const std::wstring& text, double fallback) {
    double value = 0;
    if (!platform::numbers::fromUserText(text, value) || value < 0.01 || value > 100)
        return fallback;
    return value;
}

} // namespace

CTestSetup::CTestSetup(ViscometerSettings& live) : CPropertyPage(kTemplate), m_live(live), m_copy(live) {
    onControl(kRequired, ui::EN_CHANGE, [this] { OnRequiredChanged(); });
    onControl(kMaximum, ui::EN_CHANGE, [this] { OnMaximumChanged(); });
    onCommand(kUseAbsolute, [this] { OnCriterionClicked(kUsePercent); });
    onCommand(kUsePercent, [this] { OnCriterionClicked(kUseAbsolute); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowModuleHelp(kTestHelpTopic);
        return 1;
    });
}

CTestSetup::~CTestSetup() = default;

bool CTestSetup::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    auto spin = [this](int id, int buddy, int lower, int upper) {
        if (auto* control = GetDlgItemAs<ui::CSpinButtonCtrl>(id)) {
            control->SetBuddy(GetDlgItem(buddy));
            control->SetRange(lower, upper);
        }
    };
    spin(kMaximumSpin, kMaximum, 1, DropCriteria::kMaxDeterminations);
    spin(kRequiredSpin, kRequired, 1, DropCriteria::kMaxRequired);
    m_percent = std::make_unique<CNumEdit>(2, 2, -0.01, 100.0);
    m_percent->SubclassDlgItem(kPercent, this);
    m_absolute = std::make_unique<CNumEdit>(2, 2, -0.01, 100.0);
    m_absolute->SubclassDlgItem(kAbsolute, this);
    ShowSettings();
    return true;
}

int CTestSetup::Position(int spin) const {
    auto* control = GetDlgItemAs<ui::CSpinButtonCtrl>(spin);
    return control ? control->GetPos() : 0;
}

void CTestSetup::SetPosition(int spin, int position) {
    if (auto* control = GetDlgItemAs<ui::CSpinButtonCtrl>(spin))
        control->SetPos(position);
}

void CTestSetup::ShowSettings() {
    if (!IsWindow())
        return;
    m_showing = true;
    {
        std::lock_guard lock(m_copy);
        const DropCriteria& drop = m_copy.drop;
        SetPosition(kMaximumSpin, drop.maxDeterminations);
        SetPosition(kRequiredSpin, drop.requiredDeterminations);
        SetDlgItemText(kPercent, platform::numbers::toUserText(L"%.2f", drop.maxPercentDifference));
        SetDlgItemText(kAbsolute, platform::numbers::toUserText(L"%.2f", drop.maxAbsoluteDifference));
        CheckDlgButton(kUsePercent, drop.usePercent != 0);
        CheckDlgButton(kUseAbsolute, drop.useAbsolute != 0);
        CheckDlgButton(kUseGreater, drop.useGreater != 0);
        const int radio = drop.mode == DropCriteria::kAlwaysMaximum ? kAlwaysMaximum
                          : drop.mode == DropCriteria::kAny         ? kAny
                                                                    : kSuccessive;
        CheckRadioButton(kAlwaysMaximum, kAny, radio);
    }
    m_showing = false;
    UpdateEnabling();
}

void CTestSetup::UpdateEnabling() {
    const bool criteria = Position(kRequiredSpin) >= 2;
    const bool percent = IsDlgButtonChecked(kUsePercent) != 0, absolute = IsDlgButtonChecked(kUseAbsolute) != 0;
    auto enable = [this](int id, bool on) {
        if (ui::CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    for (int id : {kUsePercent, kUseAbsolute, kAlwaysMaximum, kSuccessive, kAny, kMaximum, kMaximumSpin, kMaximumLabel})
        enable(id, criteria);
    enable(kUseGreater, criteria && percent && absolute);
    enable(kPercent, criteria && percent);
    enable(kPercentLabel, criteria && percent);
    enable(kAbsolute, criteria && absolute);
    enable(kAbsoluteLabel, criteria && absolute);
}

void CTestSetup::OnRequiredChanged() {
    if (m_showing)
        return;
    const int required = Position(kRequiredSpin);
    if (Position(kMaximumSpin) < required)
        SetPosition(kMaximumSpin, required);
    UpdateEnabling();
}

void CTestSetup::OnMaximumChanged() {
    if (m_showing)
        return;
    const int maximum = Position(kMaximumSpin);
    if (maximum < Position(kRequiredSpin))
        SetPosition(kRequiredSpin, maximum);
    UpdateEnabling();
    if (Position(kRequiredSpin) <= 1)
        if (ui::CWnd* edit = GetDlgItem(kRequired))
            edit->SetFocus();
}

void CTestSetup::OnCriterionClicked(int other) {
    // One of the two criteria is always on.
    if (!IsDlgButtonChecked(kUsePercent) && !IsDlgButtonChecked(kUseAbsolute))
        CheckDlgButton(other, true);
    UpdateEnabling();
}

void CTestSetup::OnOK() {
    if (!IsWindow())
        return;
    {
        std::lock_guard lock(m_live);
        DropCriteria& drop = m_live.drop;
        drop.requiredDeterminations = Position(kRequiredSpin);
        drop.maxDeterminations = drop.requiredDeterminations >= 2 ? Position(kMaximumSpin) : drop.requiredDeterminations;
        drop.maxPercentDifference = DifferenceOrDefault(GetDlgItemText(kPercent), kDefaultPercent);
        drop.maxAbsoluteDifference = DifferenceOrDefault(GetDlgItemText(kAbsolute), kDefaultAbsolute);
        drop.mode = IsDlgButtonChecked(kAlwaysMaximum) ? DropCriteria::kAlwaysMaximum
                    : IsDlgButtonChecked(kSuccessive)  ? DropCriteria::kSuccessive
                                                       : DropCriteria::kAny;
        drop.usePercent = IsDlgButtonChecked(kUsePercent) ? 1 : 0;
        drop.useAbsolute = IsDlgButtonChecked(kUseAbsolute) ? 1 : 0;
        drop.useGreater = IsDlgButtonChecked(kUseGreater) ? 1 : 0;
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
