/*
 * Helps tests look at and drive windows: it saves pictures, finds controls that are cut or lie
 * over each other, and sends keys. Both layoutFaults() overloads pick the controls shown in a
 * window and hand them to faultsOf(), which measures each one's text and place and returns a
 * sentence per fault, so an empty list means none was found. The key functions only queue events,
 * which take effect once the event loop runs. ActiveAfterMenus works through an application-wide
 * event filter for as long as it lives.
 */
#include "platform/ui/TestSupport.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/ControlWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <sstream>

namespace platform::ui {

bool saveWidgetImage(QWidget* widget, const std::string& pngPath) {
    if (!widget)
        return false;
    // The style and font must be applied before the size hint is asked for, or the picture is laid
    // out with other measures.
    widget->ensurePolished();
    // A hidden widget may never have been laid out, so it takes its preferred size, but no less
    // than its minimum. A visible one is pictured at the size it has.
    if (!widget->isVisible() && widget->layout())
        widget->resize(widget->sizeHint().expandedTo(widget->minimumSize()));
    const QPixmap image = widget->grab();
    // Written beside the file and put in its place whole: copies of a test program that run side by
    // side save the same pictures, and none may read another's half-written one.
    QSaveFile file(QString::fromStdString(pngPath));
    // Until commit() succeeds the target file stays as it was; a failed step before it leaves the
    // new data discarded.
    return !image.isNull() && file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

bool saveWindowImage(const CWnd& window, const std::string& pngPath) {
    return saveWidgetImage(window.widget(), pngPath);
}

namespace {

// A widget that has no CWnd, such as a plain tab bar, is reported with id 0.
std::string controlName(QWidget* widget, const QString& text) {
    const CWnd* control = CWnd::FromWidget(widget);
    return "control " + std::to_string(control ? control->GetDlgCtrlID() : 0) + " \"" +
           text.left(32).toStdString() + "\"";
}

// Whether the control's text fits the room it has, measured as the dialog layer sizes controls for
// their texts; controls that draw their own text are left out. `text` is the text judged.
bool textFits(QWidget* widget, QString& text) {
    const QFontMetrics metrics(widget->font());
    // Also the text named in the fault report; for tab bars the loop below replaces it with the
    // tab being measured, so the report names the first tab that is cut.
    text = shownText(widget);
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            text = withoutMnemonic(tabs->tabText(i), true);
            if (tabs->tabRect(i).width() < metrics.horizontalAdvance(text))
                return false;
        }
        return true;
    }
    if (text.isEmpty())
        return true;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->textFormat() == Qt::RichText || !label->pixmap().isNull())
            return true;
        const int frame = 2 * (label->margin() + label->frameWidth());
        // A label at least two lines high is judged as wrapping: with a line spacing of 16, one 32
        // high is checked word by word and then for its total height, while one 31 high must fit
        // each of its lines in the width.
        if (label->height() >= 2 * metrics.lineSpacing()) {
            // Wrapping breaks lines between words only: a wider word is cut.
            static const QRegularExpression space(QStringLiteral("\\s+"));
            for (const QString& word : text.split(space, Qt::SkipEmptyParts))
                if (metrics.horizontalAdvance(word) + frame > label->width())
                    return false;
            return label->heightForWidth(label->width()) <= label->height();
        }
        int width = 0;
        for (const QString& line : text.split(u'\n'))
            width = std::max(width, metrics.horizontalAdvance(line));
        return width + frame <= label->width();
    }
    if (qobject_cast<QGroupBox*>(widget))
        return widget->minimumSizeHint().width() <= widget->width();
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button || dynamic_cast<OwnerDrawButton*>(button))
        return true;
    // Check boxes, radio buttons and the like have an indicator beside the text, which their size
    // hint already counts.
    if (!qobject_cast<QPushButton*>(button))
        return button->sizeHint().width() <= button->width();
    // The text inside the button's frame and margins.
    QStyleOptionButton option;
    option.initFrom(button);
    // Only the text is measured here, and the style then adds its own frame and margins to that
    // width.
    const QSize needed(metrics.horizontalAdvance(text), metrics.height());
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, needed, button).width() <=
           button->width();
}

// A group box may stand around others; nothing else may lie over another.
bool overlaps(QWidget* a, QWidget* b) {
    if (!a->geometry().intersects(b->geometry()))
        return false;
    // A group box is excused only when it holds the other control entirely; one that its edge cuts
    // through is a fault, and so are two group boxes that intersect, even one inside the other.
    const bool aGroup = qobject_cast<QGroupBox*>(a), bGroup = qobject_cast<QGroupBox*>(b);
    if (aGroup && !bGroup && a->geometry().contains(b->geometry()))
        return false;
    return !(bGroup && !aGroup && b->geometry().contains(a->geometry()));
}

// The faults of the window's shown controls, each judged inside the widgets it stands in up to the
// window.
std::vector<std::string> faultsOf(const std::vector<QWidget*>& controls, const QWidget* window) {
    std::vector<std::string> faults;
    for (QWidget* control : controls) {
        QString text;
        if (!textFits(control, text))
            faults.push_back(controlName(control, text) + " is cut");
        // Whole inside every widget up to the window, each of which clips it.
        QRect area = control->geometry();
        // The area starts in the parent's coordinates and is shifted by the parent's position at
        // each step up. A control at x 90, 20 wide, fits a panel 120 wide; with the panel at x 30
        // it ends at 140 and reaches out of a window 130 wide. The first widget that clips it ends
        // the walk, so a control is reported once.
        for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
            if (!QRect(QPoint(0, 0), parent->size()).contains(area)) {
                faults.push_back(controlName(control, text) + " reaches out of its window");
                break;
            }
            if (parent == window)
                break;
            area.translate(parent->pos());
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            // Geometries are relative to the parent, so only siblings can be compared.
            if (a->parentWidget() != b->parentWidget() || !overlaps(a, b))
                continue;
            faults.push_back(controlName(a, shownText(a)) + " and " + controlName(b, shownText(b)) +
                             " lie over each other");
        }
    return faults;
}

} // namespace

// Gives an empty string for other kinds of control, which textFits() then passes as having nothing
// to cut. A label whose orvantaNoPrefix property is unset is treated like one where it is false.
QString shownText(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control))
        return withoutMnemonic(label->text(), !label->property("orvantaNoPrefix").toBool());
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return withoutMnemonic(button->text(), true);
    if (auto* box = qobject_cast<const QGroupBox*>(control))
        return withoutMnemonic(box->title(), true);
    return {};
}

std::vector<std::string> layoutFaults(QWidget* window) {
    if (!window)
        return {"no window"};
    // Controls of the dialog layer, and tab bars (a property sheet's is none).
    std::vector<QWidget*> controls;
    // isVisibleTo() asks whether the control would show if the window did, so a window that is not
    // on screen can be checked too.
    for (QWidget* widget : window->findChildren<QWidget*>())
        if ((CWnd::FromWidget(widget) || qobject_cast<QTabBar*>(widget)) && widget->isVisibleTo(window))
            controls.push_back(widget);
    return faultsOf(controls, window);
}

std::vector<std::string> layoutFaults(QWidget* window, const std::vector<QWidget*>& controls) {
    if (!window)
        return {"no window"};
    std::vector<QWidget*> shown;
    // Null, hidden and foreign controls are dropped without a fault, so the list may name controls
    // that are not shown at the moment.
    for (QWidget* control : controls)
        if (control && window->isAncestorOf(control) && control->isVisibleTo(window))
            shown.push_back(control);
    return faultsOf(shown, window);
}

// Words are separated by spaces: "F10 ab Return" presses F10, A, B and Return. Names are
// case-sensitive, and a word that is not a known key is typed letter by letter.
void postKeys(QWindow* window, const std::string& keys) {
    static const std::map<std::string, Qt::Key> named = {
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
        {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},     {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},   {"Delete", Qt::Key_Delete}, {"Insert", Qt::Key_Insert}};
    // The event queue takes ownership of the posted events. No modifier is sent, so a capital
    // differs from a small letter only in its text.
    const auto post = [window](int key, const QString& text) {
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    };
    std::istringstream words(keys);
    for (std::string word; words >> word;) {
        const bool digits = word.size() > 1 && word.find_first_not_of("0123456789", 1) == std::string::npos;
        // The length limit keeps stoi to two digits. F13 passes it but is outside 1 to 12, so it
        // is typed as the characters F, 1 and 3.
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

// Call it before the menu opens, since showing a menu may block in its own event loop. The filter
// object waits for the first QMenu shown anywhere in the application, posts the keys to it and
// deletes itself.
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
                // Deletion is deferred because the object is still running its own eventFilter().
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
    // Remembers the window that was active before the menu; if the menu is already the active one,
    // the earlier record is kept.
    if (event->type() == QEvent::Show && QApplication::activeWindow() != menu)
        m_active = QApplication::activeWindow();
    else if ((event->type() == QEvent::Hide || event->type() == QEvent::WindowActivate) && menu->isHidden() && m_active)
        QMetaObject::invokeMethod(this, [this] {
            // Runs from the event queue, after the menu's hide or late activation has been
            // handled, so the record is checked again in case it was cleared meanwhile.
            if (m_active)
                QApplication::setActiveWindow(m_active.data());
        }, Qt::QueuedConnection);
    return false;
}

} // namespace platform::ui
