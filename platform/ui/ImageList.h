#pragma once

// A list control's image list: the images of a bitmap resource drawn side by side.

#include "platform/system/Export.h"

#include <QIcon>

#include <vector>

namespace platform::ui {

// The bitmap's images, size x size pixels each from the left, white transparent and drawn alike on
// a selected row; none when the current resource module (or the program) has no such bitmap.
ORVANTA_EXPORT std::vector<QIcon> loadImageList(unsigned bitmapId, int size);

} // namespace platform::ui
