#include "platform/ui/GuiTask.h"

#include <QApplication>
#include <QMetaObject>

namespace platform::ui {

bool postToGuiThread(std::function<void()> task) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!task || !qobject_cast<QApplication*>(application))
        return false;
    // Queued even on the GUI thread: the caller may hold what the task takes.
    return QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

} // namespace platform::ui
