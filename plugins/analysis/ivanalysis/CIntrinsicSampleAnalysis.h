#pragma once

// The intrinsic viscosity analysis: its settings, the query of candidate samples, the columns of
// the selection list, the samples the user picked for one dilution series, and the one report view
// that computes and draws from them. Configure runs the settings sheet and then the sample
// selection; opening the view runs the selection first when none was confirmed. Everything runs on
// the GUI thread: no worker, no periodic refresh.

#include "plugins/analysis/ivanalysis/IntrinsicConfig.h"
#include "plugins/framework/ReportAnalysis.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchiveFilter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CViscoException;
class SampleArchive;

// The query of the candidate samples, built once per selection run.
class CIntrSampleFilter : public SampleArchiveFilter {
public:
    explicit CIntrSampleFilter(platform::database::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

    // Polymer rows with a concentration in the date range, within 0.05 °C of the target temperature
    // and matching the selection lists; oldest first. Every stored text is a bound value.
    static platform::database::BoundQuery BuildQuery(const CIntrinsicRunConfig& config);

private:
    platform::database::BoundQuery m_query;
};

// Thrown by UpdateColumns for a report item this language's column names do not hold.
struct ColumnLanguageMismatch {};

class CIntrinsicSampleAnalysis : public ReportAnalysis {
public:
    CIntrinsicSampleAnalysis(std::wstring type, std::wstring name);
    ~CIntrinsicSampleAnalysis() override;

    void Refresh() override {}
    platform::ui::CWnd* OpenView() override;
    Action* CreateConfigAction(int index) override;
    std::wstring GetName() override { return m_name; }
    std::wstring GetConfiguration() override { return m_config.ToString(); }
    std::wstring GetType() override { return m_type; }
    void SetName(std::wstring name) override { m_name = std::move(name); }
    void SetConfiguration(std::wstring configuration) override { m_config.FromString(configuration); }
    void GetDataTypes(ArrayOfDataTypeInfo& out) override;
    std::wstring GetPackageName() override { return L"Intrinsic Viscosity Package"; }
    bool IsAutoUpdate() override { return false; }
    bool QueryClose() override { return false; }

    // The settings sheet, then the sample selection; false when either is cancelled.
    bool Configure();
    bool SelectSamples();
    // Rebuilds the columns from the report items; throws ColumnLanguageMismatch after telling the
    // user when an item names no column of this language.
    void UpdateColumns();
    void AddReportColumn(const std::wstring& item);
    CellValue GetCellValue(const DataTypeInfo& column, const Sample& sample) const;
    ArrayOfDataTypeInfo FillRow(const Sample& sample) const;

    CIntrinsicRunConfig& config() { return m_config; }
    CIntrSampleFilter* filter() { return m_filter.get(); }
    ArrayOfSamples& selectedSamples() { return m_selected; }
    std::vector<const Sample*> selectedSampleList() const;
    bool samplesSelected() const { return m_samplesSelected; }

    // What the selection dialog reports: no candidate rows, and a failed query.
    void ShowNoData();
    void ReportArchiveError(CViscoException& error);
    // The report view tells the analysis it is gone; the analysis is then closed.
    void viewDestroyed(AnalysisClient* view) override;
    // Who closes the analysis (the analysis manager unless a test says).
    static void setCloseAnalysis(std::function<void(Analysis*)> close);
    static void closeAnalysis(Analysis* analysis);

    // The sample archive the selection reads (the core's); the settings sheet.
    virtual SampleArchive& Archive();
    virtual bool RunConfigurationSheet();

private:
    std::wstring m_type;
    std::wstring m_name;
    bool m_samplesSelected = false;
    std::unique_ptr<CIntrSampleFilter> m_filter;
    ArrayOfDataTypeInfo m_columns;
    ArrayOfSamples m_selected;
    AnalysisClient* m_report = nullptr;
    CIntrinsicRunConfig m_config;
};
