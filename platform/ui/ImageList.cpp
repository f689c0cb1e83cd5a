#include "platform/ui/ImageList.h"

#include "platform/ui/ResourceLoader.h"

#include <QBitmap>

namespace platform::ui {

std::vector<QIcon> loadImageList(unsigned bitmapId, int size) {
    QPixmap strip = loadImageResource("bitmaps", bitmapId);
    std::vector<QIcon> images;
    if (strip.isNull() || size <= 0)
        return images;
    strip.setMask(strip.createMaskFromColor(Qt::white));
    for (int x = 0; x + size <= strip.width(); x += size) {
        const QPixmap image = strip.copy(x, 0, size, size);
        // The same on a selected row: the images' colours tell the row's state and are not tinted.
        QIcon& icon = images.emplace_back(image);
        icon.addPixmap(image, QIcon::Selected);
    }
    return images;
}

} // namespace platform::ui
