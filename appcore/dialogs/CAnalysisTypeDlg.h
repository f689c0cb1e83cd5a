#pragma once

// The "Choose Analysis" dialog: the registered analysis packages with their types in a tree, the
// saved configurations of the selected type, and the choice between opening the selected
// configuration, reviewing it before it opens, and defining a new one. Saved configurations can be
// deleted here. Shown with the core's resources current. GUI thread.

#include "appcore/dialogs/CAnlysArchiveListCtrl.h"
#include "platform/ui/CDialog.h"

#include <string>
#include <vector>

class AnalysisArchive;

namespace platform::ui {
class CTreeCtrl;
}

class CAnalysisTypeDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 145;
    static constexpr int kTypeTreeId = 1043;
    static constexpr int kOpenSelectedId = 1023;
    static constexpr int kViewExistingId = 1024;
    static constexpr int kNewId = 1004;
    static constexpr int kConfigurationListId = 1003;
    static constexpr int kDeleteId = 1016;
    // The help topic, in the help file of the program's folder.
    static constexpr const wchar_t* kHelpTopic =
        L"orvanta.chm::/ORVANTA/Using_the_Choose_Analysis_window.htm";

    explicit CAnalysisTypeDlg(AnalysisArchive* archive, platform::ui::CWnd* parent = nullptr);

    // After OK: the plug-in library and analysis type, the configuration ID (empty for a new
    // configuration) and whether the configuration is to be reviewed before it opens.
    const std::wstring& library() const { return m_library; }
    const std::wstring& type() const { return m_type; }
    const std::wstring& configurationId() const { return m_configurationId; }
    bool viewExisting() const { return m_viewExisting; }

    bool OnInitDialog() override;

protected:
    void OnOK() override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    platform::ui::CTreeCtrl& tree() const;
    // The selected analysis type and its package; false when no type is selected.
    bool selectedType(std::wstring& package, std::wstring& type) const;
    std::wstring selectedConfiguration() const;
    void onSelectionChanged();
    void fillConfigurations(const std::wstring& type);
    void setRadiosEnabled(bool enabled);
    void checkRadio(int id);
    void onNewClicked();
    void onExistingClicked();
    void onDelete();
    void showHelp();

    AnalysisArchive* m_archive;
    // The registry names of the packages; each package's branch holds its index here.
    std::vector<std::wstring> m_packages;
    // The registry names of the types, shown translated; each leaf holds its index here.
    std::vector<std::wstring> m_types;
    CAnlysArchiveListCtrl m_configurations;
    std::wstring m_library;
    std::wstring m_type;
    std::wstring m_configurationId;
    bool m_viewExisting = false;
};
