#pragma once

// Wash settings: per tube the solvent A and B rinses of each bulb, the solvent fill, soak and flush
// times, the final dry time, automatic rinse counts and, with two solvents, which are used. The
// pages show working copies; OK writes them into the tubes' records, sends CPW (awaited) and stores
// the settings. GUI thread.

#include "legacy/record/ViscometerSettings.h"
#include "legacygui/config/CConfigView.h"
#include "platform/ui/CPropertyPage.h"

#include <array>
#include <memory>

namespace LX_41 {

class ORVANTA_EXPORT CWashSetup : public platform::ui::CPropertyPage {
public:
    static constexpr unsigned kTemplate = 160;
    static constexpr int kAutoRinses = 3033, kOnlyA = 1105, kOnlyB = 1106, kBoth = 1107;
    static constexpr std::array<int, 3> kSpinA{3000, 3001, 3002}, kSpinB{3003, 3004, 3005},
                                        kEditA{3012, 3019, 3027}, kEditB{3016, 3025, 1023},
                                        kLabelA{1109, 1108, 3069}, kLabelB{3061, 1075, 3064};
    // Fill, soak, flush and final dry. The final dry time is one byte on the wire: at most 255 s.
    static constexpr std::array<int, 4> kTimeSpin{3006, 3007, 3008, 3009}, kTimeMin{1, 1, 1, 15},
                                        kTimeMax{30, 30, 60, 255};
    static constexpr double kSolventBWarningCelsius = 100.0;

    CWashSetup();
    void Bind(ViscometerSettings& live, bool dualSolvent);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDefaults();
    // Once a second, inside the ViscometerData lock.
    void Refresh(bool dualSolvent);
    const ViscometerSettings& Working() const { return m_work; }

private:
    void ShowValues();
    void OnAutoRinses();
    void ShowRinseRows();
    void OnSolvent();
    int SelectedSolvent() const;
    platform::ui::CWnd* Spin(bool solventB, int bulb) const;

    ViscometerSettings* m_live = nullptr;
    ViscometerSettings m_work;
    bool m_dualSolvent = false;
};

class ORVANTA_EXPORT CWashCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 608, kStrNoCPW = 323;
    CWashCfgVw(CTrayViscometer& instrument, std::wstring actionName);
    CWashSetup& TubePage(int tube) { return *m_pages[std::size_t(tube)]; }

protected:
    std::shared_ptr<platform::ui::CPropertyPage> Page(int tube) override { return m_pages[std::size_t(tube)]; }
    void ApplyChanges() override;
    // OK's command, after both pages are written back: CPW for both tubes, awaited.
    virtual void SendSettings();
    void RestoreDefaults() override;
    void OnRefresh() override;

private:
    std::array<std::shared_ptr<CWashSetup>, 2> m_pages;
};

} // namespace LX_41
