#pragma once

// The "Save Configuration" dialog of one open analysis: the name to save its configuration under
// (record "<name>.<type>"), with the names saved for its type to pick from or delete. Saving renames
// the open analysis to the new record ID. Shown with the core's resources current. GUI thread.

#include "appcore/dialogs/CAnlysSaveListCtrl.h"
#include "platform/ui/CDialog.h"

class Analysis;
class AnalysisArchive;
class AnalysisManager;

class CAnlysSave : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 146;
    static constexpr int kNameId = 1000;
    static constexpr int kConfigurationListId = 1038;
    static constexpr int kDeleteId = 1018;
    static constexpr int kMaxNameLength = 30;

    // The archive and the manager default to the core's (GetAnalysisArchive, GetAnalysisManager).
    explicit CAnlysSave(Analysis* analysis, AnalysisArchive* archive = nullptr,
                        AnalysisManager* manager = nullptr, platform::ui::CWnd* parent = nullptr);

    bool OnInitDialog() override;

protected:
    void OnOK() override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    void fillConfigurations();
    void copySelectionToName();
    void onDelete();

    Analysis* m_analysis;
    AnalysisArchive* m_archive;
    AnalysisManager* m_manager;
    CAnlysSaveListCtrl m_configurations;
};
