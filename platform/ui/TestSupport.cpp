#include "platform/ui/TestSupport.h"

#include "platform/ui/CWnd.h"

#include <QLayout>
#include <QPixmap>
#include <QWidget>

namespace platform::ui {

bool saveWidgetImage(QWidget* widget, const std::string& pngPath) {
    if (!widget)
        return false;
    widget->ensurePolished();
    if (!widget->isVisible() && widget->layout())
        widget->resize(widget->sizeHint().expandedTo(widget->minimumSize()));
    const QPixmap image = widget->grab();
    return !image.isNull() && image.save(QString::fromStdString(pngPath), "PNG");
}

bool saveWindowImage(const CWnd& window, const std::string& pngPath) {
    return saveWidgetImage(window.widget(), pngPath);
}

} // namespace platform::ui
