#pragma once

// The About dialog (template 100, command 57664): the product version from the registry value
// "Version" of SOFTWARE\HALVEXINSTRUMENT\ORVANTA\2.0 ("Unknown" when it cannot be read), the
// libraries in the program's folder with their versions, and Print, which prints that list as a
// test page. Failures are silent. GUI thread.

#include "platform/ui/CDialog.h"
#include "viscocommon/ListControl.h"

#include <cstdint>

class CAboutDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplate = 100;
    static constexpr int kVersionId = 1061;
    static constexpr int kPrintId = 1063;
    static constexpr int kModuleListId = 1093;
    static constexpr std::uint32_t kMaxVersionLength = 10;

    explicit CAboutDlg(platform::ui::CWnd* parent = nullptr);

    bool OnInitDialog() override;
    HVXCMN::ListControl& moduleList() { return m_modules; }

private:
    void onPrint();

    HVXCMN::ListControl m_modules;
};
