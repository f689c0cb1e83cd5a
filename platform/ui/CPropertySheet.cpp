/*
 * Shows dialog pages behind a tab bar, either as a modal dialog with OK, Cancel and Apply
 * (DoModal) or as a child of another window without those buttons (Create). Pages, tabs, stack
 * entries and m_pageWidgets share one index and must stay in step. Page changes go through
 * showPage, which blocks the tab bar's signals while it moves the tab, since currentChanged leads
 * back to it. Buttons and closing become WM_COMMAND, and OnCmdMsg passes them to OnOK, OnCancel or
 * OnApplyNow.
 */
#include "platform/ui/CPropertySheet.h"

#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ControlFactory.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/ModalHook.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QTabBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace platform::ui {

namespace {

// How often the modal loop calls ContinueModal: as often as a person could notice a change.
constexpr int kIdleUpdateMs = 100;

// Sent by a page whose modified flag changed (WM_COMMAND with this notification code).
constexpr UINT kRefreshApply = 0x7FFF;

struct ButtonTexts {
    const wchar_t* ok;
    const wchar_t* cancel;
    const wchar_t* apply;
};

ButtonTexts buttonTexts() {
    const std::string language = resources::currentLanguage();
    if (language == "ru")
        return {L"ОК", L"Отмена", L"&Применить"};
    if (language == "fr")
        return {L"OK", L"Annuler", L"&Appliquer"};
    return {L"OK", L"Cancel", L"&Apply"};
}

} // namespace

// The modal sheet's dialog. It turns Qt's ways of closing into OK or Cancel commands for the
// sheet, so that pages can refuse or be told; the dialog itself is closed through finish.
class CPropertySheet::Widget : public QDialog {
public:
    Widget(CPropertySheet& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}
    // Calls the base by name: the overridden done would send Cancel instead of closing.
    void finish(int result) { QDialog::done(result); }
    void done(int) override { command(IDCANCEL); }
    void accept() override { command(IDOK); }
    void reject() override { command(IDCANCEL); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            command(IDCANCEL);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter presses the focused push button of this dialog, so Enter on Cancel cancels;
            // with the focus elsewhere it means OK.
            if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
                focused && isAncestorOf(focused)) {
                focused->click();
                return;
            }
            command(IDOK);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    void command(int id) {
        // An exception must not travel through Qt's event code, so it is handed to the application
        // here.
        try {
            m_owner.SendMessage(WM_COMMAND, MAKEWPARAM(UINT(id), BN_CLICKED), 0);
        } catch (...) {
            if (CWinApp* app = AfxGetApp())
                app->ProcessWndProcException(std::current_exception(),
                                             MSG{m_owner.GetSafeHwnd(), WM_COMMAND});
        }
    }
    CPropertySheet& m_owner;
};

CPropertySheet::CPropertySheet(std::wstring_view caption, CWnd* parent, UINT selectPage)
    : m_caption(caption), m_parent(parent), m_startPage(selectPage) {}

// Takes down a child sheet only, since DoModal cleans up after itself. The pages are used here, so
// those of a child sheet must still exist.
CPropertySheet::~CPropertySheet() {
    if (m_child) {
        for (CPropertyPage* page : m_pages) {
            page->destroyBuilt();
            page->m_sheet = nullptr;
        }
        QWidget* built = m_built;
        m_built = nullptr;
        Detach();
        delete built;
    }
}

// Keeps the bare pointer and does not take ownership of the page. Before the sheet is built the
// page is only listed; a child sheet already created adds its tab at once, and shows its first
// page if none was active.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page)
        return;
    page->m_sheet = this;
    m_pages.push_back(page);
    if (m_child && widget()) {
        addPageWidget(page);
        if (m_active < 0)
            showPage(0);
    }
}

// Refused while a modal sheet is open. The page is not asked through OnKillActive, even when it is
// the active one.
void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= int(m_pages.size()) || (widget() && !m_child))
        return;
    CPropertyPage* page = m_pages[std::size_t(index)];
    page->m_sheet = nullptr;
    m_pages.erase(m_pages.begin() + index);
    if (m_child && widget() && std::size_t(index) < m_pageWidgets.size()) {
        // A page that was shown was built into its container, which goes with it.
        QPointer<QWidget> container = m_pageWidgets[std::size_t(index)];
        m_pageWidgets.erase(m_pageWidgets.begin() + index);
        {
            // removeTab can change the current tab, and showPage must not run while the index
            // lists are half updated.
            QSignalBlocker block(m_tabs);
            m_tabs->removeTab(index);
            if (container)
                m_stack->removeWidget(container);
        }
        page->destroyBuilt();
        delete container.data();
        if (m_active == index) {
            // With -1, showPage does not call OnKillActive on an index that now belongs to another
            // page. Removing the last of three pages then shows min(2, 1) = 1.
            m_active = -1;
            if (!m_pages.empty())
                showPage(std::min(index, int(m_pages.size()) - 1));
        } else if (m_active > index) {
            // Same page, new place: with page 2 active, removing page 0 makes it page 1.
            --m_active;
        }
    }
}

// Appends to the stack, m_pageWidgets and the tabs, so it must be called in the order of m_pages.
// Only the template is loaded now; the controls wait for showPage.
void CPropertySheet::addPageWidget(CPropertyPage* page) {
    page->m_template = std::make_unique<DialogTemplate>(DialogTemplate::load(page->m_nIDTemplate, page->m_templateModule));
    auto* container = new QWidget(m_stack);
    m_stack->addWidget(container);
    m_pageWidgets.push_back(container);
    {
        QSignalBlocker block(m_tabs);
        m_tabs->addTab(QString::fromStdWString(page->TabCaption()));
    }
    // A child sheet is sized by its owner; the pages take the room it gives, never the tabs'.
    m_tabs->setFixedHeight(m_tabs->sizeHint().height());
}

bool CPropertySheet::Create(CWnd* parent, DWORD style) {
    if (widget() || !parent || !parent->widget())
        return false;
    auto* sheet = new QWidget(parent->widget());
    m_child = true;
    m_built = sheet;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabBar(sheet);
    m_tabs->setExpanding(false);
    m_stack = new QStackedWidget(sheet);
    // Ignored keeps the pages' own size hints out of the layout, so that the room given by the
    // owner decides.
    m_stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    for (CPropertyPage* page : m_pages)
        addPageWidget(page);
    Attach(sheet);
    QObject::connect(m_tabs, &QTabBar::currentChanged, sheet, [this](int index) {
        try {
            showPage(index);
        } catch (...) {
            if (CWinApp* app = AfxGetApp())
                app->ProcessWndProcException(std::current_exception(), MSG{GetSafeHwnd(), WM_NOTIFY});
        }
    });
    // The pages go with the sheet's widget (its parent deletes it).
    QObject::connect(sheet, &QObject::destroyed, [this] {
        // The containers are going with the sheet, so the pages only forget them, and the sheet
        // returns to its unbuilt state.
        for (CPropertyPage* page : m_pages)
            page->m_built = nullptr;
        m_pageWidgets.clear();
        m_built = nullptr;
        m_tabs = nullptr;
        m_stack = nullptr;
        m_active = -1;
    });
    // A start page past the end becomes the last one: 5 with three pages gives min(5, 2) = 2.
    if (!m_pages.empty())
        showPage(std::min<int>(int(m_startPage), int(m_pages.size()) - 1));
    sheet->setVisible((style & WS_VISIBLE) != 0);
    sheet->adjustSize();
    return true;
}

void CPropertySheet::SetPageTitle(int index, std::wstring_view title) {
    if (m_tabs && index >= 0 && index < m_tabs->count())
        m_tabs->setTabText(index, QString::fromWCharArray(title.data(), qsizetype(title.size())));
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < int(m_pages.size()) ? m_pages[std::size_t(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_active);
}

bool CPropertySheet::SetActivePage(int index) {
    if (!widget())
        return false;
    return showPage(index);
}

// Changes the page in a fixed order: the old page's OnKillActive, on a first visit the build and
// OnInitDialog, then the stack, the tab, m_active and OnSetActive. Showing the active page again
// skips OnKillActive but repeats OnSetActive, whose result is not used.
bool CPropertySheet::showPage(int index) {
    if (index < 0 || index >= int(m_pages.size()))
        return false;
    if (m_active >= 0 && m_active != index && !m_pages[std::size_t(m_active)]->OnKillActive()) {
        // A click has already moved the tab bar, so it is set back to the page that refused,
        // without a signal that would run showPage again.
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_active);
        return false;
    }
    CPropertyPage* page = m_pages[std::size_t(index)];
    if (!page->widget()) {
        QWidget* container = m_pageWidgets[std::size_t(index)];
        page->m_built = container;
        page->buildInto(container);
        if (m_child) {
            // A child sheet's page takes the room its owner gives (not its template's size), so that
            // a page sizing its content to itself (a grid) stays inside the sheet.
            container->setMinimumSize(0, 0);
            container->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else if (m_stack) {
            // A page whose texts grew it (a longer translation) grows the sheet: the pages' templates
            // alone gave its size.
            m_stack->setMinimumSize(m_stack->minimumSize().expandedTo(container->minimumSize()));
        }
        page->OnInitDialog();
    }
    m_stack->setCurrentIndex(index);
    {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    m_active = index;
    page->OnSetActive();
    return true;
}

void CPropertySheet::refreshApply() {
    bool modified = false;
    for (CPropertyPage* page : m_pages)
        modified = modified || page->IsModified();
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW))
        apply->EnableWindow(modified);
}

// Builds the dialog, runs it and takes it down, so that the same sheet can be opened again later.
// Throws std::logic_error when the sheet is open or has no pages.
std::intptr_t CPropertySheet::DoModal() {
    if (widget())
        throw std::logic_error("property sheet is open already");
    if (m_pages.empty())
        throw std::logic_error("property sheet without pages");

    QWidget* parent = nullptr;
    if (CWnd* top = m_parent ? m_parent->GetTopLevelParent() : nullptr)
        parent = top->widget();
    if (!parent && AfxGetMainWnd())
        parent = AfxGetMainWnd()->widget();

    auto* dialog = new Widget(*this, parent);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog->setWindowTitle(QString::fromStdWString(m_caption));
    m_built = dialog;
    // Runs on every way out, exceptions included. The pages go before the dialog that holds their
    // containers, and m_built is cleared before the delete so that it never points to a deleted
    // widget.
    struct Cleanup {
        CPropertySheet& owner;
        ~Cleanup() {
            for (CPropertyPage* page : owner.m_pages)
                page->destroyBuilt();
            owner.m_pageWidgets.clear();
            QWidget* built = owner.m_built;
            owner.m_built = nullptr;
            owner.Detach();
            delete built;
            owner.releaseChildren();
            owner.m_active = -1;
            owner.m_inLoop = false;
            owner.m_tabs = nullptr;
            owner.m_stack = nullptr;
        }
    } cleanup{*this};

    auto* layout = new QVBoxLayout(dialog);
    m_tabs = new QTabBar(dialog);
    m_tabs->setExpanding(false);
    m_stack = new QStackedWidget(dialog);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);

    // Every page's template now, so that the sheet is as large as its largest page.
    QSize largest;
    for (CPropertyPage* page : m_pages) {
        page->m_template = std::make_unique<DialogTemplate>(DialogTemplate::load(page->m_nIDTemplate, page->m_templateModule));
        auto* container = new QWidget(m_stack);
        m_stack->addWidget(container);
        m_pageWidgets.push_back(container);
        m_tabs->addTab(QString::fromStdWString(page->TabCaption()));
        // Template sizes are in dialog units, which depend on the page's font, so each is
        // converted before it is compared. expandedTo takes the larger of each side: 200x100 and
        // 150x180 pixels give 200x180.
        if (page->m_template->positioned()) {
            const DialogUnits units = DialogBuilder::unitsOf(DialogBuilder::templateFont(*page->m_template));
            largest = largest.expandedTo(
                QSize(units.x(page->m_template->size.cx), units.y(page->m_template->size.cy)));
        }
    }
    if (largest.isValid())
        m_stack->setMinimumSize(largest);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const ButtonTexts texts = buttonTexts();
    for (auto [id, text] :
         {std::pair{IDOK, texts.ok}, {IDCANCEL, texts.cancel}, {ID_APPLY_NOW, texts.apply}}) {
        ControlTemplate button;
        button.kind = ControlKind::Button;
        button.id = id;
        button.text = text;
        button.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        CWnd* wrapper = adoptChild(ControlFactory::create(button, dialog));
        buttons->addWidget(wrapper->widget());
    }
    layout->addLayout(buttons);
    Attach(dialog);
    refreshApply();
    OnInitDialog();

    // Connected only now, so that adding the tabs above built no page.
    QObject::connect(m_tabs, &QTabBar::currentChanged, dialog, [this](int index) {
        try {
            showPage(index);
        } catch (...) {
            if (CWinApp* app = AfxGetApp())
                app->ProcessWndProcException(std::current_exception(), MSG{GetSafeHwnd(), WM_NOTIFY});
        }
    });

    m_ended = false;
    m_result = IDCANCEL;
    showPage(std::min<int>(int(m_startPage), int(m_pages.size()) - 1));

    if (hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::PropertySheet;
        request.window = this;
        request.caption = m_caption;
        // The hook takes the user's place and names a button to press each round. A sheet whose
        // pages keep refusing ends in the exception below after kMaxRounds instead of looping
        // forever.
        for (; !m_ended && request.round < kMaxRounds; ++request.round) {
            if (!ContinueModal()) {
                EndDialog(m_result);
                break;
            }
            const int answer = callModalHook(request);
            if (!m_ended)
                PressButton(answer);
        }
        if (!m_ended)
            throw std::logic_error("the modal hook did not close the property sheet");
    } else {
        // From here on EndDialog must also close the dialog; in the hook's rounds m_ended alone
        // stops the loop.
        m_inLoop = true;
        QTimer idle;
        QObject::connect(&idle, &QTimer::timeout, dialog, [this] {
            try {
                if (!m_ended && !ContinueModal())
                    EndDialog(m_result);
            } catch (...) {
                if (CWinApp* app = AfxGetApp())
                    app->ProcessWndProcException(std::current_exception(), MSG{GetSafeHwnd(), WM_IDLEUPDATECMDUI});
            }
        });
        idle.start(std::chrono::milliseconds(kIdleUpdateMs));
        dialog->exec();
    }
    return m_result;
}

bool CPropertySheet::ContinueModal() {
    return !m_ended;
}

// Records the outcome first, because DoModal returns m_result and not what exec returns.
void CPropertySheet::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    if (m_inLoop) {
        if (auto* dialog = dynamic_cast<Widget*>(widget()))
            dialog->finish(result);
    }
}

// The active page is asked first, then each page built so far is applied in order. If the third
// refuses, the sheet turns to it and stays open, and what the first two applied is not undone.
bool CPropertySheet::OnApplyNow() {
    if (CPropertyPage* active = GetActivePage(); active && !active->OnKillActive())
        return false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        CPropertyPage* page = m_pages[i];
        if (page->widget() && !page->OnApply()) {
            showPage(int(i));
            return false;
        }
    }
    refreshApply();
    return true;
}

void CPropertySheet::OnOK() {
    if (OnApplyNow())
        EndDialog(IDOK);
}

// OnKillActive is not asked, so invalid data on a page cannot hold up a Cancel. Pages not built
// yet are not told.
void CPropertySheet::OnCancel() {
    for (CPropertyPage* page : m_pages) {
        if (page->widget())
            page->OnCancel();
    }
    EndDialog(IDCANCEL);
}

namespace {

// The letter after a single "&" of a title, upper-cased; 0 when it has none.
QChar mnemonicOf(const QString& title) {
    // For "Fish && &Chips" the pair is skipped and the result is C. An "&" at the very end marks
    // nothing.
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != u'&')
            continue;
        if (title[i + 1] != u'&')
            return title[i + 1].toUpper();
        ++i; // "&&" is a plain "&"
    }
    return QChar();
}

} // namespace

// Alt with a tab's marked letter shows that page; the first match wins. A disabled tab still uses
// up the key, and so does an active page that refuses to be left.
bool CPropertySheet::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_SYSKEYDOWN && m_tabs && msg.wParam < 0x80) {
        const QChar key = QChar(char16_t(msg.wParam)).toUpper();
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (!key.isNull() && key.isLetterOrNumber() && mnemonicOf(m_tabs->tabText(i)) == key) {
                if (m_tabs->isTabEnabled(i))
                    showPage(i);
                return true;
            }
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

// The window's own handlers come first and can replace the three defaults here. With query set the
// answer is only whether the command is handled; none of the defaults runs.
bool CPropertySheet::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    if (CWnd::OnCmdMsg(id, code, ui, query))
        return true;
    if (code != CN_COMMAND)
        return false;
    if (int(id) == IDOK || int(id) == IDCANCEL || int(id) == ID_APPLY_NOW) {
        if (!query) {
            if (int(id) == IDOK)
                OnOK();
            else if (int(id) == IDCANCEL)
                OnCancel();
            else
                OnApplyNow();
        }
        return true;
    }
    return false;
}

LRESULT CPropertySheet::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Closing takes the way of the Cancel button, so that OnCancel or a handler in its place
        // runs.
        SendMessage(WM_COMMAND, MAKEWPARAM(UINT(IDCANCEL), BN_CLICKED), 0);
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == kRefreshApply) {
        refreshApply();
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

} // namespace platform::ui
