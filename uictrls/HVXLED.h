#pragma once

// A round status lamp: an owner-drawn button (created by its user with BS_OWNERDRAW) in its on or its
// off colour, with a highlight. It repaints only when its state or colours really change. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CButton.h"

namespace HVXCMN {

class ORVANTA_EXPORT HVXLED : public platform::ui::CButton {
public:
    HVXLED() = default;

    void setColor(platform::ui::COLORREF on, platform::ui::COLORREF off);
    void setLED(bool on);
    bool isLit() const { return m_on; }

    void DrawItem(platform::ui::DRAWITEMSTRUCT* item) override;

private:
    void repaint();

    bool m_on = false;
    platform::ui::COLORREF m_onColor = platform::ui::RGB(255, 0, 0);
    platform::ui::COLORREF m_offColor = platform::ui::RGB(128, 0, 0);
};

} // namespace HVXCMN
