#pragma once

// The polymer report plug-in: one row per polymer-solution row of the Samples table (Known
// Viscosity -1) in the settings' window, with the columns of its report item list.

#include "plugins/analysis/polyanalysis/CPolySampleConfig.h"
#include "plugins/framework/CReportModule.h"
#include "plugins/framework/ConfigAction.h"

#include "appcore/instruments/Action.h"

class CPolySampleAnalysis : public CReportModule {
public:
    // type and name are the two texts given to CreateAnalysis. GUI thread.
    CPolySampleAnalysis(std::wstring type, std::wstring name);
    ~CPolySampleAnalysis() override;

    std::wstring GetPackageName() override { return L"Basic Package"; }

    // For the tests.
    CPolySampleConfig& settings() { return m_settings; }

protected:
    Window FilterWindow() override;
    std::wstring SettingsText() const override { return m_settings.ToString(); }
    void ReadSettings(const std::wstring& text) override { m_settings.FromString(text); }
    bool BuildColumns(ArrayOfDataTypeInfo& columns) override;
    bool RunPass() override;
    bool RunConfigurationSheet() override;
    Action* NewConfigAction() override;

private:
    CPolySampleConfig m_settings;
};

// The configuration command of the polymer report: edit runs the report's configuration.
class PSAConfigAction : public ConfigAction {
public:
    explicit PSAConfigAction(CPolySampleAnalysis& analysis);
};
