#include "platform/ui/MessageBox.h"

#include "platform/system/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceLoader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <utility>
#include <vector>

namespace platform::ui {

namespace {

// The buttons' texts of the layer's own string table, in the user's language: Qt's standard texts
// would stay English, since the suite loads no Qt translations.
constexpr struct {
    int result;
    unsigned text;
} kButtonTexts[] = {{IDOK, 2}, {IDCANCEL, 3}, {IDABORT, 4}, {IDRETRY, 5}, {IDIGNORE, 6}, {IDYES, 7}, {IDNO, 8}};

} // namespace

std::wstring messageBoxButtonText(int result) {
    for (const auto& button : kButtonTexts)
        if (button.result == result)
            return resources::loadString("platform_ui", button.text);
    return {};
}

namespace {

std::vector<std::pair<QMessageBox::StandardButton, int>> buttonsFor(UINT type) {
    using B = QMessageBox;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{B::Yes, IDYES}, {B::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    default:
        return {{B::Ok, IDOK}};
    }
}

QMessageBox::Icon iconFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Qt sizes a box to its text and leaves only 50 pixels beside the title for the title bar's icon and
// buttons, which a window manager's title bar takes more of: a short text under a longer title (the
// program's name) had the title cut. The box is kept as wide as the title in a bold title font
// with room for the icon and three buttons.
void keepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), 0, 0, 1, grid->columnCount());
}

} // namespace

int messageBox(CWnd* owner, std::wstring_view text, std::wstring_view caption, UINT type) {
    std::wstring title(caption);
    if (title.empty())
        title = AfxGetAppName();

    if (hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::MessageBox;
        request.text = std::wstring(text);
        request.caption = title;
        request.flags = type;
        return callModalHook(request);
    }

    QWidget* parent = nullptr;
    if (CWnd* top = owner ? owner->GetTopLevelParent() : nullptr)
        parent = top->widget();
    if (!parent)
        parent = QApplication::activeWindow();
    if (!parent && AfxGetMainWnd())
        parent = AfxGetMainWnd()->widget();

    // On the heap: should the owner go while the box is open (its window destroyed from a nested
    // loop), Qt deletes the box with it, and the answer is Cancel.
    QPointer<QMessageBox> box = new QMessageBox(iconFor(type), QString::fromStdWString(title),
                                                QString::fromWCharArray(text.data(), qsizetype(text.size())),
                                                QMessageBox::NoButton, parent);
    keepTitleWhole(*box);
    const auto buttons = buttonsFor(type);
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (auto [standard, result] : buttons) {
        QPushButton* button = box->addButton(standard);
        const std::wstring text = messageBoxButtonText(result);
        if (!text.empty())
            button->setText(QString::fromStdWString(text));
        results.emplace_back(button, result);
    }
    const std::size_t defaultIndex = ((type & MB_DEFMASK) >> 8);
    if (defaultIndex < results.size())
        box->setDefaultButton(static_cast<QPushButton*>(results[defaultIndex].first));
    // Escape answers Cancel where there is one, and OK in a box that only has OK, as in Windows.
    for (auto [button, result] : results) {
        if (result == IDCANCEL || (results.size() == 1 && result == IDOK))
            box->setEscapeButton(button);
    }
    box->exec();
    if (!box)
        return IDCANCEL;
    int answer = IDCANCEL;
    for (auto [button, result] : results) {
        if (box->clickedButton() == button)
            answer = result;
    }
    delete box.data();
    return answer;
}

int AfxMessageBox(std::wstring_view text, UINT type, UINT) {
    return messageBox(nullptr, text, {}, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT) {
    return messageBox(nullptr, loadResourceString(stringId), {}, type);
}

namespace {
std::atomic<unsigned> g_beeps{0};
}

void MessageBeep(UINT) {
    ++g_beeps;
    // Instrument workers beep too: the sound is the GUI thread's, and there is none without an
    // application (a worker of a library under test).
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application))
        return;
    QMetaObject::invokeMethod(application, [] { QApplication::beep(); }, Qt::AutoConnection);
}

unsigned beepCount() {
    return g_beeps.load();
}

} // namespace platform::ui
