#pragma once

// "Sample Tray Archive": names a tray set-up to save (mode 0), or picks a saved one to restore (1) or
// delete (2). On OK the name is in the caller's text, which stays empty when nothing is to be done.
// The name box refuses, as typed, everything but letters, digits, space, parentheses and hyphen, and
// takes at most 25 characters; the archives bind names as values. GUI thread.

#include "kincore/SampleTrayDataArchiveFilter.h"
#include "kincoregui/controls/AlphaNumericEditBox.h"
#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"
#include "viscocommon/ListControl.h"

#include <string>

namespace KV_COMMONGUI {

class ORVANTA_EXPORT SampleArchiveDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 5002;
    static constexpr int kLabelId = 7041;
    static constexpr int kNameId = 3010;
    static constexpr int kListId = 1038;
    static constexpr int kNameLimit = 25;
    enum Mode { Save = 0, Restore = 1, Delete = 2 };

    SampleArchiveDlg(std::wstring& name, const KV_COMMON::SampleTrayDataArchiveFilter& filter, int mode,
                     platform::ui::CWnd* parent = nullptr);
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    void copySelectionToEdit();
    void refocusName();

    std::wstring& m_name;
    KV_COMMON::SampleTrayDataArchiveFilter m_filter;
    int m_mode;
    HVXCMN::ListControl m_list;
    AlphaNumericEditBox m_nameEdit;
};

} // namespace KV_COMMONGUI
