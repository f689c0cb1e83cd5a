#pragma once

// The VI report page of the VI configuration sheet: the columns of each VI match, their precision
// and units, and the temperature of the extra KV column (edit 1062, shown in the page's unit and
// stored in °C). The page's unit follows the KV temperatures chosen until the user clicks a unit
// radio. GUI thread.

#include "plugins/analysis/vianalysis/CVIConfig.h"

#include "platform/ui/CNumberEdit.h"
#include "platform/ui/CPropertyPage.h"

#include <string>

namespace VIANALYSIS {

class CReportPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 110;
    static constexpr double kCelsiusLimit = 150.001;
    static constexpr double kFahrenheitLimit = 302.0018;

    explicit CReportPage(CVIConfig& settings);
    bool OnInitDialog() override;
    bool OnApply() override;

    bool pageFahrenheit() const { return m_fahrenheit; }

private:
    // The extra-temperature edit, whose upper limit follows the unit.
    class TemperatureEdit : public platform::ui::CNumberEdit {
    public:
        TemperatureEdit() : CNumberEdit(3, 2, 0, kCelsiusLimit) {}
        void setMaximum(double maximum) { m_maximum = maximum; }
    };

    void enableTemperature(bool on);
    void enableSus(bool on);
    void onKvTemperatures();
    void onUnitClicked();
    void switchTo(bool fahrenheit);
    int spinValue(int spinId) const;

    CVIConfig& m_settings;
    TemperatureEdit m_extra;
    bool m_fahrenheit = false;
    bool m_unitLatch = false;
};

} // namespace VIANALYSIS
