#pragma once

// The sample-run report: one row per kinematic-viscosity run (ordinary and check runs) of the
// Samples table, restricted and laid out by its CSampleRunConfig, on the report module base (one
// pass per request or, under dynamic update, every 30,000 ms). Under dynamic update it reports
// check runs out of KV tolerance and runs out of kinetic-energy tolerance to the error monitor.

#include "plugins/analysis/common/CSampleRunConfig.h"
#include "plugins/framework/CReportModule.h"

#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchiveFilter.h"

#include <optional>
#include <string>
#include <vector>

// The report's query: one statement with its values, every row accepted; rows in no order (see
// RetrieveSamples). The rows are those of the settings' time window, or those the terms choose.
class TLXSampleFilter : public SampleArchiveFilter {
public:
    explicit TLXSampleFilter(const CSampleRunConfig& settings) { BuildQuery(settings, WindowTerms(settings)); }
    TLXSampleFilter(const CSampleRunConfig& settings, const platform::database::BoundQuery& rows) {
        BuildQuery(settings, rows);
    }
    static platform::database::BoundQuery WindowTerms(const CSampleRunConfig& settings);
    void BuildQuery(const CSampleRunConfig& settings, const platform::database::BoundQuery& rows);
    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};

class TLXSampleAnalysis : public CReportModule {
public:
    // Indices of the label strings.
    enum Label { kUnknown = 34, kFahrenheit = 35, kNotAvailable = 36, kIdle = 37, kReading = 38, kLabelCount = 39 };

    // type and name are the two texts given to CreateAnalysis. GUI thread.
    TLXSampleAnalysis(std::wstring type, std::wstring name);
    ~TLXSampleAnalysis() override;

    std::wstring GetPackageName() override { return L"Basic Package"; }

    // For the tests and the view.
    CSampleRunConfig& settings() { return m_settings; }
    const std::wstring& label(int index) const { return m_labels[std::size_t(index)]; }

    // The cell of a column for one run; also notes whether the run is out of KV or KE tolerance.
    struct Tolerance {
        bool kv = false;
        bool ke = false;
    };
    // Nothing when the column's name is not one of the report's.
    std::optional<CellValue> CellValueOf(const Sample& sample, const DataTypeInfo& column, Tolerance* out) const;

protected:
    Window FilterWindow() override;
    std::wstring SettingsText() const override { return m_settings.ToString(); }
    void ReadSettings(const std::wstring& text) override { m_settings.FromString(text); }
    // Tells the user when a name is none of the report's.
    bool BuildColumns(ArrayOfDataTypeInfo& columns) override;
    bool RunPass() override;
    bool RunConfigurationSheet() override;
    Action* NewConfigAction() override;

private:
    // The Saybolt columns of a run: "N/A" where the value is not defined for it.
    CellValue SayboltCell(const Sample& sample, const std::wstring& name) const;
    void reportTolerance(const Sample& sample, bool kv);

    std::vector<std::wstring> m_labels;
    CSampleRunConfig m_settings;
};
