#pragma once

// The error log report: one row per error of the Errors table in its range, of the chosen sources
// and technicians, with the columns its settings tick, on the report module base. It never updates
// by itself: each refresh runs one pass, which reads the whole range again. A pass first empties
// the table, so the table shows the range once, not once per refresh. It lets the settings lock go
// around each post, and waits 10 ms for a stop before each error.

#include "plugins/analysis/erranalysis/CErrLogConfig.h"
#include "plugins/analysis/erranalysis/ErrLogRows.h"
#include "plugins/framework/CReportModule.h"

#include <string>
#include <vector>

class CErrLogAnalysis : public CReportModule {
public:
    // type and name as given to CreateAnalysis. GUI thread: the hidden window belongs to it.
    CErrLogAnalysis(std::wstring type, std::wstring name);
    ~CErrLogAnalysis() override;

    std::wstring GetPackageName() override { return L"Basic Package"; }
    bool IsAutoUpdate() override { return false; }

    // For the tests and the view.
    CErrLogConfig& settings() { return m_settings; }
    const std::wstring& label(ErrLogLabel which) const { return m_labels[std::size_t(which)]; }

protected:
    // A fixed offset moves the range to the window ending now whenever the settings are applied.
    Window FilterWindow() override;
    std::optional<OleDateTime> FirstStoredTime() override;
    std::wstring SettingsText() const override { return m_settings.ToString(); }
    void ReadSettings(const std::wstring& text) override { m_settings.FromString(text); }
    bool BuildColumns(ArrayOfDataTypeInfo& columns) override;
    bool RunPass() override;
    bool RunConfigurationSheet() override;
    Action* NewConfigAction() override;

private:
    std::vector<std::wstring> m_labels;
    CErrLogConfig m_settings;
};
