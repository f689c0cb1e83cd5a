#pragma once

// Tube and bath settings of the MiniLX's one tube, in two forms: the standard page (serial number,
// fast-run and wet tube, bath temperature and unit, tolerance, 2K or 15K thermistors, bulb soak times
// and their unit, preheat) and the low-temperature page (bath down to -40 °C, up to three soak times
// each in its own unit). Both show the bulbs' constants read-only and follow them while open. Leaving
// the page checks the temperature, the tolerance and the serial number (an empty or already used
// one is confirmed). OK writes the page into the live tube, sends the options (standard only), the
// test parameters and the bath target, and stores the instrument; it is offered only while the
// instrument is idle. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <array>
#include <memory>
#include <optional>

class CNumEdit;

namespace LX_41 {
class CIdEdit;
class CLimitEdit;
} // namespace LX_41

namespace MINI_LX {

// What both tube pages share: the serial number, bath temperature and unit, tolerance, wet tube,
// bulb 1's constants, the checks on leaving and the constants that follow the live tube.
class ORVANTA_EXPORT CTubePage : public CSetupPage {
public:
    static constexpr int kSerial = 3102, kWetTube = 1153, kBath = 1058, kCelsius = 3122, kFahrenheit = 1067,
                         kTolerance = 3118, kVerify = 1113, kC1 = 3107, kE1 = 3132;
    static constexpr unsigned kStrSerialUsed = 525, kStrSerialEmpty = 526, kStrBadTemperature = 527,
                              kStrBadTolerance = 528;
    static constexpr int kSerialLength = 12, kIdentifierLength = 15;

    ~CTubePage() override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    // The checks on leaving the page (and before OK): false keeps the page, the focus on the edit.
    bool OnKillActive() override;
    // The controls into the working copy.
    void ReadControls();
    // The working copy into the controls; before the page has a window, when it gets one.
    void ShowTubeSettings();
    // The live tube's constants into the working copy and the page, where they changed.
    void RefreshConstants();

protected:
    CTubePage(C_Viscometer& instrument, unsigned templateId, std::wstring helpTopic, int bulbsShown);

    void ShowSettings() override { ShowTubeSettings(); }
    // The bath edit's bounds (exclusive) in the unit.
    virtual std::pair<double, double> BathBounds(bool celsius) const = 0;
    // The page's own controls from and into the copy (its lock is held).
    virtual void ShowPage(const ViscometerSettingsFields& shown) = 0;
    virtual void ReadPage(ViscometerSettingsFields& copy) = 0;
    // The bath text changed by the user or the program (not while the unit switch rewrites it).
    virtual void OnBathChanged();
    // The bath edit's value in °C; nothing when the text is no number.
    std::optional<double> BathCelsius() const;
    bool Updating() const { return m_updating; }
    void Enable(int id, bool on);
    void Show(int id, bool on);
    void ShowConstants(const ViscometerSettingsFields& shown);

private:
    void OnUnitClicked();
    void SetUnitBounds(bool celsius);
    bool FailField(int id, unsigned textId);

    const int m_bulbsShown;
    bool m_needsRefresh = false, m_updating = false, m_displayedCelsius = true;
    std::unique_ptr<LX_41::CIdEdit> m_serial;
    std::unique_ptr<LX_41::CLimitEdit> m_bath, m_tolerance;
};

class ORVANTA_EXPORT CTubeSetup : public CTubePage {
public:
    static constexpr unsigned kTemplate = 148, kStrCaution = 2004;
    static constexpr int kFastRun = 1055, kUse2K = 3112, kUse15K = 3113, kSoakUnitLabel = 1092, kSeconds = 3153,
                         kMinutes = 3154, kHours = 1091, kPreheat = 1144, kPreheatMinutes = 3051, kPreheatSpin = 1145,
                         kPreheatLabel = 1146, kBulb2Label = 3146, kC2 = 3109, kE2 = 1063, kCaution = 1114;
    static constexpr std::array<int, 2> kSoak{1016, 1017}, kSoakSpin{1007, 1008};
    static constexpr std::uint8_t k2KThermistors = 0x04;

    explicit CTubeSetup(C_Viscometer& instrument);
    ~CTubeSetup() override;
    bool OnInitDialog() override;
    // Writes the tube, then the options' thermistor bit into the instrument's record.
    void OnOK() override;
    std::uint8_t WorkingOptions() const { return m_options; }

protected:
    std::pair<double, double> BathBounds(bool celsius) const override;
    void ShowPage(const ViscometerSettingsFields& shown) override;
    void ReadPage(ViscometerSettingsFields& copy) override;
    void WriteSettings(ViscometerSettings& live) override;
    void SetDefaults(ViscometerSettings& copy) override;
    void OnBathChanged() override;

private:
    void OnThermistorClicked();
    void ShowCaution(const wchar_t* thermistors);
    void EnablePreheatMinutes();
    bool Optical() const;

    std::uint8_t m_options = 0; // the working copy of the options' low byte
    std::array<std::unique_ptr<CNumEdit>, 3> m_numbers;
};

class ORVANTA_EXPORT CTubeSetupLT : public CTubePage {
public:
    static constexpr unsigned kTemplate = 3043, kStrSeconds = 34041;
    static constexpr std::array<int, 3> kCount{3111, 1126, 3128}, kSoak{1112, 3166, 3167}, kSoakSpin{1007, 1008, 3031},
                                        kUnit{1117, 1118, 1119};

    explicit CTubeSetupLT(C_Viscometer& instrument);
    ~CTubeSetupLT() override;
    bool OnInitDialog() override;

protected:
    std::pair<double, double> BathBounds(bool celsius) const override;
    void ShowPage(const ViscometerSettingsFields& shown) override;
    void ReadPage(ViscometerSettingsFields& copy) override;
    void WriteSettings(ViscometerSettings& live) override;
    void SetDefaults(ViscometerSettings& copy) override;

private:
    void EnableRows(int count);

    std::array<std::unique_ptr<CNumEdit>, 3> m_numbers;
};

class ORVANTA_EXPORT CTubeCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 606;
    static constexpr platform::ui::UINT_PTR kTimer = 12;
    CTubeCfgVw(C_Viscometer& instrument, std::wstring actionName);
    CTubeSetup& TubePage() { return *m_page; }

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }
    void Send() override;
    void RefreshPage() override { m_page->RefreshConstants(); }
    bool InstrumentAllowsApply() override;

private:
    std::shared_ptr<CTubeSetup> m_page;
};

class ORVANTA_EXPORT CTubeCfgLTVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 606;
    static constexpr platform::ui::UINT_PTR kTimer = 12;
    CTubeCfgLTVw(C_Viscometer& instrument, std::wstring actionName);
    CTubeSetupLT& TubePage() { return *m_page; }

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }
    void Send() override;
    void RefreshPage() override { m_page->RefreshConstants(); }
    bool InstrumentAllowsApply() override;

private:
    std::shared_ptr<CTubeSetupLT> m_page;
};

class ORVANTA_EXPORT CTubeConfigAction : public CServiceViewActionOf<CTubeConfigAction, CTubeCfgVw> {
public:
    explicit CTubeConfigAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CTubeCfgVw::kTitle, L"Tube Configuration") {}
    // The options, the test parameters and the bath target, each awaited on the calling thread;
    // ActionException with the machine's text when the instrument does not take one.
    static void SendTubeSettings(C_Viscometer& instrument);
};

class ORVANTA_EXPORT CTubeConfigLTAction : public CServiceViewActionOf<CTubeConfigLTAction, CTubeCfgLTVw> {
public:
    explicit CTubeConfigLTAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CTubeCfgLTVw::kTitle, L"LT Tube Configuration") {}
    // The test parameters and the bath target, as the standard action without the options.
    static void SendTubeSettings(C_Viscometer& instrument);
};

} // namespace MINI_LX
