#pragma once

// Tube and bath settings: per tube its serial number, fast-run and wet flags, the bath temperature
// and its unit, start delay and soak times, and the bulb constants read-only. With one bath the
// temperature and its unit are kept in step on both pages; a model with a bath per tube keeps each
// page's own. OK writes both pages into the tubes' records, sends CPT, CKV (not to the simulated
// instrument) and CTE (one per bath), each awaited, and stores the settings. GUI thread.

#include "appcore/database/SampleArchiveFilter.h"
#include "legacy/record/ViscometerSettings.h"
#include "legacygui/config/CConfigView.h"
#include "platform/ui/CPropertyPage.h"

#include <array>
#include <memory>

namespace LX_41 {

class CIdEdit;
class CLimitEdit;

// Samples already run with a tube serial number (the Tray column holds it); the value is bound.
class ORVANTA_EXPORT CTubesFilter : public SampleArchiveFilter {
public:
    explicit CTubesFilter(std::wstring serial) : m_serial(std::move(serial)) {}
    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override;

private:
    std::wstring m_serial;
};

class ORVANTA_EXPORT CTubeSetup : public platform::ui::CPropertyPage {
public:
    static constexpr unsigned kTemplate = 148;
    static constexpr int kSerial = 3050, kFastRun = 1055, kWetTube = 1153, kTemperature = 1058, kCelsius = 1066,
                         kFahrenheit = 1067, kDelay = 11002, kDelaySpin = 11006, kSeconds = 3070, kMinutes = 1090,
                         kSoakLabel = 1092, kWarning = 1113, kBulb3Label = 3035, kC3Label = 3037, kE3Label = 3040;
    static constexpr std::array<int, 3> kSoak{1016, 1017, 3018}, kSoakSpin{1007, 1008, 1009},
                                        kC{3053, 3054, 3055}, kE{3059, 1063, 3056};

    CTubeSetup();
    ~CTubeSetup() override;
    // partner: the other tube's page, which shares the bath; null when each tube has its own.
    void InitForTube(int tube, CTubeSetup* partner, CTrayViscometer& driver);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;

    void ShowTubeSettings();
    void ReadControls();
    void RestoreTubeDefaults();
    void RefreshConstants();
    void SyncBathTemperature(const std::wstring& text);
    void SyncTemperatureUnit(bool celsius, double maximum, const std::wstring& text);
    // The working copy, for tests.
    const ViscometerSettings& Working() const { return m_work; }

private:
    void OnFastRunTube();
    void OnTemperatureUnit();
    void OnSoakTimeUnit();
    void OnBathTempUpdate();
    void ShowWarning(double celsius);
    void ShowBulb3(bool show);
    void SetSoakLimits(bool seconds);
    double TemperatureMaximum(bool celsius) const;
    double ReadTemperatureCelsius(bool celsius) const;

    CTrayViscometer* m_driver = nullptr;
    ViscometerSettings* m_live = nullptr;
    ViscometerSettings m_work;
    CTubeSetup* m_partner = nullptr;
    bool m_celsius = true, m_seconds = true, m_reentered = false, m_pending = false;
    std::unique_ptr<CIdEdit> m_serial;
    std::unique_ptr<CLimitEdit> m_temperature, m_delay;
    std::array<std::unique_ptr<CLimitEdit>, 3> m_soak;
};

class ORVANTA_EXPORT CTubeCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 606;
    CTubeCfgVw(CTrayViscometer& instrument, std::wstring actionName);
    CTubeSetup& TubePage(int tube) { return *m_pages[std::size_t(tube)]; }

protected:
    std::shared_ptr<platform::ui::CPropertyPage> Page(int tube) override { return m_pages[std::size_t(tube)]; }
    void ApplyChanges() override;
    // Whether the instrument is the simulated one, which takes no bulb constants command.
    virtual bool SimulatedInstrument();
    void RestoreDefaults() override;
    void OnRefresh() override;

private:
    std::array<std::shared_ptr<CTubeSetup>, 2> m_pages;
};

} // namespace LX_41
