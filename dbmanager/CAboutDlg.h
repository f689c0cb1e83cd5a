#pragma once

// The About box (dialog 100): the program's name and version.

#include "platform/ui/CDialog.h"

namespace DBMANAGER {

class CAboutDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplateId = 100;
    explicit CAboutDlg(platform::ui::CWnd* parent = nullptr) : CDialog(kTemplateId, parent) {}
};

} // namespace DBMANAGER
