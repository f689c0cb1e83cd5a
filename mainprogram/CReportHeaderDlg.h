#pragma once

// The report title dialog (template 148): up to three lines that the analysis and export plug-ins
// print at the top of their reports, kept in the registry value "Header Text" of the key
// SOFTWARE\HalvexInstrument\ORVANTA\2.0\Report Header (local machine) with their count in "Number
// Lines". OK writes only when the text was changed. The text takes at most kMaxTextLength
// characters (line breaks counting two), as many as are read back. Registry failures are silent.
// GUI thread.

#include "platform/ui/CDialog.h"

namespace platform::ui {
class CEdit;
}

class CReportHeaderDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplate = 148;
    static constexpr int kTextId = 1059;
    static constexpr int kMaxTextLength = 250;
    static constexpr wchar_t kHeaderKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Report Header";
    static constexpr wchar_t kTextValue[] = L"Header Text";
    static constexpr wchar_t kLinesValue[] = L"Number Lines";

    explicit CReportHeaderDlg(platform::ui::CWnd* parent = nullptr);

    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    platform::ui::CEdit* m_text = nullptr;
};
