#pragma once

// "Rinse Sample Action": the number of rinses of a tray's rinse action (0 to 20). OK with an empty
// field beeps and keeps the dialog; otherwise the number goes to the action and becomes the
// instrument's default. Modal, GUI thread, the action's lock held by its edit; the close box cancels.

#include "platform/ui/CDialog.h"

#include <memory>

class CNumEdit;

namespace MINI_LX {

class CRinseAction;

class ORVANTA_EXPORT CRinseActionEditor : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 7007;
    static constexpr int kRinses = 1155, kMaxRinses = 20;

    explicit CRinseActionEditor(CRinseAction& action, platform::ui::CWnd* parent = nullptr);
    ~CRinseActionEditor() override;

    // Runs the editor modally with the module's resources; true for OK.
    static bool Edit(CRinseAction& action);

    bool OnInitDialog() override;
    void OnOK() override;

private:
    CRinseAction& m_action;
    std::unique_ptr<CNumEdit> m_rinses;
};

} // namespace MINI_LX
