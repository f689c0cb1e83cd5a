#pragma once

// The suite's list control: on creation, and when it is attached to a list control of a dialog
// template, it gives itself the control's font with the OEM character set (255), which it keeps
// for as long as it lives. Every window-based library and module uses it. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CFont.h"
#include "platform/ui/CListCtrl.h"

namespace HVXCMN {

class ORVANTA_EXPORT ListControl : public platform::ui::CListCtrl {
public:
    static constexpr unsigned char kOemCharSet = 255;

    const platform::ui::CFont& font() const { return m_font; }

protected:
    void OnAttach() override;

private:
    platform::ui::CFont m_font;
};

} // namespace HVXCMN
