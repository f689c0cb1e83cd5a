#include "minilxgui/config/CTestCfgVw.h"

#include "appcore/dialogs/CNumEdit.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CSpinButtonCtrl.h"

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

constexpr int kTests[] = {CTestSetup::kUsePercent, CTestSetup::kUseAbsolute, CTestSetup::kUseRsd};
constexpr int kLimits[] = {CTestSetup::kPercent, CTestSetup::kAbsolute, CTestSetup::kRsd};
constexpr int kLimitLabels[] = {CTestSetup::kPercentLabel, CTestSetup::kAbsoluteLabel, CTestSetup::kRsdLabel};

} // namespace

CTestSetup::CTestSetup(C_Viscometer& instrument) : CSetupPage(instrument, kTemplate, L"Tray_settings__test.htm") {
    for (int id : kTests)
        onControl(id, ui::BN_CLICKED, [this, id] { OnTestClicked(id); });
    onControl(kRequired, ui::EN_CHANGE, [this] { OnCountChanged(true); });
    onControl(kMaximum, ui::EN_CHANGE, [this] { OnCountChanged(false); });
}

CTestSetup::~CTestSetup() = default;

bool CTestSetup::OnInitDialog() {
    const auto spin = [this](int id, int buddy, int upper) {
        if (auto* control = GetDlgItemAs<ui::CSpinButtonCtrl>(id)) {
            control->SetBuddy(GetDlgItem(buddy));
            control->SetRange(1, upper);
        }
    };
    m_showing = true; // the spins' first positions are no user's change
    spin(kMaximumSpin, kMaximum, 20);
    spin(kRequiredSpin, kRequired, 4);
    m_showing = false;
    for (auto [edit, id] : {std::pair{&m_percent, kPercent}, {&m_rsd, kRsd}, {&m_absolute, kAbsolute}}) {
        *edit = std::make_unique<CNumEdit>(2, 2, -0.01, 100.0);
        (*edit)->SubclassDlgItem(id, this);
    }
    return CSetupPage::OnInitDialog();
}

int CTestSetup::Position(int spin) const {
    auto* control = GetDlgItemAs<ui::CSpinButtonCtrl>(spin);
    return control ? control->GetPos() : 0;
}

void CTestSetup::SetPosition(int spin, int position) {
    if (auto* control = GetDlgItemAs<ui::CSpinButtonCtrl>(spin))
        control->SetPos(position);
}

void CTestSetup::Enable(int id, bool enable) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable);
}

void CTestSetup::ShowSettings() {
    if (!IsWindow())
        return;
    DropCriteria drop;
    {
        std::lock_guard lock(Copy());
        drop = Copy().drop;
    }
    m_showing = true;
    SetPosition(kMaximumSpin, drop.maxDeterminations);
    SetPosition(kRequiredSpin, drop.requiredDeterminations);
    SetDlgItemText(kPercent, platform::numbers::toUserText(L"%.2f", drop.maxPercentDifference));
    SetDlgItemText(kRsd, platform::numbers::toUserText(L"%.2f", drop.maxRsd));
    SetDlgItemText(kAbsolute, platform::numbers::toUserText(L"%.2f", drop.maxAbsoluteDifference));
    CheckDlgButton(kUsePercent, drop.usePercentDifference ? 1 : 0);
    CheckDlgButton(kUseRsd, drop.useRsd ? 1 : 0);
    CheckDlgButton(kUseAbsolute, drop.useAbsoluteDifference ? 1 : 0);
    CheckDlgButton(kUseGreater, drop.useGreater ? 1 : 0);
    CheckRadioButton(kAlwaysMaximum, kAny,
                     drop.mode == DropCriteria::kAlwaysMaximum ? kAlwaysMaximum
                     : drop.mode == DropCriteria::kAny        ? kAny
                                                              : kSuccessive);
    m_showing = false;
    UpdateEnabling();
}

void CTestSetup::UpdateEnabling() {
    const bool compare = Position(kRequiredSpin) >= 2;
    int tests = 0;
    for (std::size_t i = 0; i < std::size(kTests); ++i) {
        const bool on = Checked(kTests[i]);
        tests += on ? 1 : 0;
        Enable(kLimits[i], compare && on);
        Enable(kLimitLabels[i], compare && on);
        Enable(kTests[i], compare);
    }
    for (int id : {kAlwaysMaximum, kSuccessive, kAny, kMaximum, kMaximumSpin, kMaximumLabel})
        Enable(id, compare);
    if (tests < 2)
        CheckDlgButton(kUseGreater, 0);
    Enable(kUseGreater, compare && tests >= 2);
}

void CTestSetup::OnTestClicked(int clicked) {
    if (!Checked(kUsePercent) && !Checked(kUseAbsolute) && !Checked(kUseRsd))
        CheckDlgButton(clicked == kUsePercent ? kUseAbsolute : kUsePercent, 1);
    UpdateEnabling();
}

void CTestSetup::OnCountChanged(bool required) {
    if (m_showing || !IsWindow())
        return;
    const int requiredCount = Position(kRequiredSpin), maximum = Position(kMaximumSpin);
    if (maximum < requiredCount) {
        m_showing = true; // the one change answers the other's edit
        SetPosition(required ? kMaximumSpin : kRequiredSpin, required ? requiredCount : maximum);
        m_showing = false;
    }
    UpdateEnabling();
    if (!required && maximum <= 1)
        if (auto* edit = GetDlgItemAs<ui::CEdit>(kRequired)) {
            edit->SetFocus();
            edit->SetSel(0, 1);
        }
}

double CTestSetup::Limit(int edit, double fallback) const {
    double value = 0;
    if (!platform::numbers::fromUserText(GetDlgItemText(edit), value) || value < 0.01 || value > 100)
        return fallback;
    return value;
}

void CTestSetup::WriteSettings(ViscometerSettings& live) {
    const DropCriteria defaults;
    DropCriteria& drop = live.drop;
    drop.requiredDeterminations = Position(kRequiredSpin);
    drop.maxDeterminations = drop.requiredDeterminations < 2 ? drop.requiredDeterminations : Position(kMaximumSpin);
    drop.maxPercentDifference = Limit(kPercent, defaults.maxPercentDifference);
    drop.maxAbsoluteDifference = Limit(kAbsolute, defaults.maxAbsoluteDifference);
    drop.maxRsd = Limit(kRsd, defaults.maxRsd);
    drop.mode = Checked(kAlwaysMaximum) ? DropCriteria::kAlwaysMaximum
                : Checked(kSuccessive)  ? DropCriteria::kSuccessive
                                        : DropCriteria::kAny;
    drop.usePercentDifference = Checked(kUsePercent);
    drop.useRsd = Checked(kUseRsd);
    drop.useAbsoluteDifference = Checked(kUseAbsolute);
    drop.useGreater = Checked(kUseGreater);
}

// ---- CTestCfgVw ----

CTestCfgVw::CTestCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CTestSetup>(instrument)) {}

} // namespace MINI_LX
