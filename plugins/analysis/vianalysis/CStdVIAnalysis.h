#pragma once

// The VI report plug-in: one report of the pairs the VI matching linked, each pair read with its
// link, refreshed by the report module's worker.

#include "plugins/analysis/vianalysis/CVIConfig.h"
#include "plugins/framework/CReportModule.h"
#include "plugins/framework/VIPairsLeftOut.h"

#include <string>

class CStdVIAnalysis : public CReportModule {
public:
    // type and name are the two texts given to CreateAnalysis. GUI thread.
    CStdVIAnalysis(std::wstring type, std::wstring name);
    ~CStdVIAnalysis() override;

    std::wstring GetPackageName() override { return L"VI Package"; }

    // For the tests.
    CVIConfig& settings() { return m_settings; }

protected:
    Window FilterWindow() override;
    std::optional<OleDateTime> FirstStoredTime() override;
    std::wstring SettingsText() const override { return m_settings.ToString(); }
    void ReadSettings(const std::wstring& text) override { m_settings.FromString(text); }
    bool BuildColumns(ArrayOfDataTypeInfo& columns) override;
    bool RunPass() override;
    bool ReadsVIPairs() const override { return true; }
    bool RunConfigurationSheet() override;
    Action* NewConfigAction() override;

private:
    CVIConfig m_settings;
    // The pairs left out of the rows shown; under the settings lock. A moving window keeps them
    // while its passes add the pairs made since.
    VIPairsLeftOut m_leftOut;
};
