#pragma once

// The notice a MiniLX shows while a procedure waits for the user (insert the cup, engage the tray,
// replace the vial): a modeless box with one centred text, captioned with the instrument's names,
// open until the driver closes it. GUI thread.

#include "platform/ui/CDialog.h"

#include <string>

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CAutoMsgBox : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3023;
    static constexpr int kText = 3091;

    // The text is the MiniLX string stringId; the instrument is read here only.
    CAutoMsgBox(unsigned stringId, C_Viscometer& instrument, platform::ui::CWnd* parent = nullptr);

    // Modeless and visible at once, without a parent; the module's template.
    bool Create(unsigned templateId = kTemplate);
    bool OnInitDialog() override;

    // The display name, then " : " and the instrument's name and " : " and its settings name when set.
    static std::wstring CaptionOf(C_Viscometer& instrument);

private:
    std::wstring m_text, m_caption;
};

// Makes the driver's prompts show: the driver asks on its own thread, and the box opens (with the
// error beep) and closes on the GUI thread, in the order asked. A box still open when the driver
// lets its handler go is closed. Any thread.
ORVANTA_EXPORT void ShowNoticesOf(C_Viscometer& driver);

} // namespace MINI_LX
