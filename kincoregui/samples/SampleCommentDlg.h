#pragma once

// "Sample Comment": edits the free-text comment parameter of one sample, up to the parameter's own
// maximum length. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"

#include <memory>

namespace ORVANTA_CMN {
class IConfigParameter;
}

namespace KV_COMMONGUI {

class ORVANTA_EXPORT SampleCommentDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 6002;
    static constexpr int kEditId = 6004;
    static constexpr int kLabelId = 6005;

    SampleCommentDlg(std::shared_ptr<ORVANTA_CMN::IConfigParameter> comment, platform::ui::CWnd* parent);
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> m_comment;
};

} // namespace KV_COMMONGUI
