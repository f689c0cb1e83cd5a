#pragma once

// The manager's form (101): five picture buttons for the main frame's commands.

#include "dbmanager/CImageButton.h"
#include "platform/ui/CFormView.h"

namespace DBMANAGER {

class MainView : public platform::ui::CFormView {
public:
    static constexpr unsigned kTemplateId = 101;
    static constexpr int kDirectoryButton = 1004;
    static constexpr int kArchiveButton = 1005;
    static constexpr int kImportButton = 1006;
    static constexpr int kRepairButton = 1007;
    static constexpr int kHelpButton = 1008;

    MainView();
    void OnInitialUpdate() override;

private:
    CImageButton m_buttons[5];
};

} // namespace DBMANAGER
