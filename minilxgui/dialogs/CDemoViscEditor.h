#pragma once

// "Demo Viscosity Action": the demo's pull and drop times in whole seconds (0 to 200). OK with an
// empty field beeps and keeps the dialog; otherwise the times go to the action (which keeps them as
// the instrument's demo times). Modal, GUI thread, the action's lock held by its edit.

#include "platform/ui/CDialog.h"

#include <memory>

class CNumEdit;

namespace MINI_LX {

class CDemoViscAtn;

class ORVANTA_EXPORT CDemoViscEditor : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3033;
    static constexpr int kPullTime = 1106, kDropTime = 1107, kMaxSeconds = 200;

    explicit CDemoViscEditor(CDemoViscAtn& action, platform::ui::CWnd* parent = nullptr);
    ~CDemoViscEditor() override;

    bool OnInitDialog() override;
    void OnOK() override;

private:
    CDemoViscAtn& m_action;
    std::unique_ptr<CNumEdit> m_pull, m_drop;
};

} // namespace MINI_LX
