#pragma once

// The database manager program: its main frame, and at the end the core's instrument manager and
// port manager shut down, as the core expects of every program that used it.

#include "platform/ui/CWinApp.h"

namespace DBMANAGER {

class CDbmanagerApp : public platform::ui::CWinApp {
public:
    CDbmanagerApp();
    bool InitInstance() override;
    int ExitInstance() override;
};

} // namespace DBMANAGER
