#include "platform/ui/TestSupport.h"

#include "platform/ui/CWnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <map>
#include <sstream>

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

void postKeys(QWindow* window, const std::string& keys) {
    static const std::map<std::string, Qt::Key> named = {
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
        {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},     {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},   {"Delete", Qt::Key_Delete}, {"Insert", Qt::Key_Insert}};
    const auto post = [window](int key, const QString& text) {
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    };
    std::istringstream words(keys);
    for (std::string word; words >> word;) {
        const bool digits = word.size() > 1 && word.find_first_not_of("0123456789", 1) == std::string::npos;
        const int function = word[0] == 'F' && digits && word.size() <= 3 ? std::stoi(word.substr(1)) : 0;
        if (const auto it = named.find(word); it != named.end())
            post(it->second, {});
        else if (function >= 1 && function <= 12)
            post(Qt::Key_F1 + function - 1, {});
        else
            for (const QChar c : QString::fromStdString(word))
                post(c.toUpper().unicode(), QString(c)); // a printable character's key is its capital's code
    }
}

void postKeysToNextMenu(const std::string& keys) {
    class NextMenu : public QObject {
    public:
        explicit NextMenu(std::string keys) : m_keys(std::move(keys)) { qApp->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* menu = qobject_cast<QMenu*>(watched);
            if (menu && event->type() == QEvent::Show && menu->windowHandle() && !m_done) {
                m_done = true;
                postKeys(menu->windowHandle(), m_keys);
                qApp->removeEventFilter(this);
                deleteLater();
            }
            return false;
        }

    private:
        std::string m_keys;
        bool m_done = false;
    };
    new NextMenu(keys);
}

ActiveAfterMenus::ActiveAfterMenus() {
    qApp->installEventFilter(this);
}

ActiveAfterMenus::~ActiveAfterMenus() {
    qApp->removeEventFilter(this);
}

bool ActiveAfterMenus::eventFilter(QObject* watched, QEvent* event) {
    if (!qobject_cast<QMenu*>(watched))
        return false;
    // The platform activates a menu late, also once it has closed again.
    auto* menu = static_cast<QMenu*>(watched);
    if (event->type() == QEvent::Show && QApplication::activeWindow() != menu)
        m_active = QApplication::activeWindow();
    else if ((event->type() == QEvent::Hide || event->type() == QEvent::WindowActivate) && menu->isHidden() && m_active)
        QMetaObject::invokeMethod(this, [this] {
            if (m_active)
                QApplication::setActiveWindow(m_active.data());
        }, Qt::QueuedConnection);
    return false;
}

} // namespace platform::ui
