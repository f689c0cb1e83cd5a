#pragma once

// An owner-drawn push button that shows a picture: its normal picture, or the common disabled one
// while the button is disabled. White pixels of a picture are transparent. The edge is sunken while
// the button is pressed, when the picture also moves by one border width; a focused button shows a
// focus rectangle.

#include "platform/ui/CButton.h"

#include <QPixmap>

namespace DBMANAGER {

class CImageButton : public platform::ui::CButton {
public:
    // Pictures from the current resource module's bitmaps/ folder.
    void SetPictures(unsigned normalId, unsigned disabledId);
    void DrawItem(platform::ui::DRAWITEMSTRUCT* item) override;

private:
    QPixmap m_normal;
    QPixmap m_disabled;
};

} // namespace DBMANAGER
