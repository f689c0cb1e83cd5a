/*
 * Runs dialogs built from a template, modal or modeless. DoModal and Create load the template,
 * make a Widget, let buildInto fill and attach it, and then call OnInitDialog. Whatever the user
 * does to end the dialog reaches the owner as a WM_COMMAND, which OnCmdMsg turns into OnOK or
 * OnCancel, and these call EndDialog. EndDialog records the result and stops the loop if one runs;
 * destroyBuilt takes the widget down again.
 */
#include "platform/ui/CDialog.h"

#include "platform/ui/CWinApp.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/ModalHook.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include <stdexcept>

namespace platform::ui {

// The dialog window: its own endings (Escape, accept, reject) become the owner's commands.
class CDialog::Widget : public QDialog {
public:
    Widget(CDialog& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

    // Calls the base version by name, because the override of done below would only send another
    // IDCANCEL and exec() would not return.
    void finish(int result) { QDialog::done(result); }

    void done(int) override { command(IDCANCEL); }
    void accept() override { command(IDOK); }
    void reject() override { command(IDCANCEL); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            command(IDCANCEL);
            return;
        }
        // Enter on the keypad carries KeypadModifier, so that one is ignored; with Shift, Ctrl or
        // Alt the key goes to QDialog. A focused button of this dialog comes before the default
        // button, and IDOK is sent when neither is there.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & ~Qt::KeypadModifier)) {
            if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
                focused && isAncestorOf(focused)) {
                focused->click();
                return;
            }
            for (QPushButton* button : findChildren<QPushButton*>()) {
                if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                    button->click();
                    return;
                }
            }
            command(IDOK);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    // Qt does not support exceptions passing through its event handling, so one thrown by a
    // handler is caught here and given to the application with the message that caused it.
    void command(int id) {
        try {
            m_owner.SendMessage(WM_COMMAND, MAKEWPARAM(UINT(id), BN_CLICKED), 0);
        } catch (...) {
            if (CWinApp* app = AfxGetApp())
                app->ProcessWndProcException(std::current_exception(),
                                             MSG{m_owner.GetSafeHwnd(), WM_COMMAND});
        }
    }

    CDialog& m_owner;
};

CDialog::~CDialog() {
    destroyBuilt();
}

void CDialog::buildInto(QWidget* widget) {
    DialogBuilder::build(*m_template, widget, *this);
    widget->setWindowTitle(QString::fromStdWString(m_template->caption));
    Attach(widget);
}

// m_built is cleared first, so a second call finds nothing to delete. The object detaches only
// while it is attached to this very widget, and it does so before the widget is deleted.
void CDialog::destroyBuilt() {
    QWidget* built = m_built;
    m_built = nullptr;
    if (widget() == built)
        Detach();
    delete built; // the controls' wrappers see their widgets go
    releaseChildren();
}

std::intptr_t CDialog::DoModal() {
    if (widget())
        throw std::logic_error("dialog " + std::to_string(m_nIDTemplate) + " is open already");
    m_template = std::make_unique<DialogTemplate>(DialogTemplate::load(m_nIDTemplate));

    // The owner is the top-level window of the given parent, else the main window, else whatever
    // window is active.
    QWidget* parent = nullptr;
    if (CWnd* top = m_pParentWnd ? m_pParentWnd->GetTopLevelParent() : nullptr)
        parent = top->widget();
    if (!parent && AfxGetMainWnd())
        parent = AfxGetMainWnd()->widget();
    if (!parent)
        parent = QApplication::activeWindow();

    auto* dialog = new Widget(*this, parent);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_built = dialog;
    // Runs on each way out, also when buildInto, a handler or the hook throws, so the object can
    // be opened again. The return value has been copied by then.
    struct Cleanup {
        CDialog& owner;
        ~Cleanup() {
            owner.m_modal = false;
            owner.m_inLoop = false;
            owner.destroyBuilt();
        }
    } cleanup{*this};

    buildInto(dialog);
    // The state is reset before OnInitDialog because that may call EndDialog already; then neither
    // the hook nor exec() runs and its result is returned.
    m_modal = true;
    m_ended = false;
    m_result = IDCANCEL;
    OnInitDialog();

    if (!m_ended && hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::Dialog;
        request.templateId = m_nIDTemplate;
        request.window = this;
        request.caption = m_template->caption;
        // Each answer is pressed as a button id. A handler may keep the dialog open, so the hook
        // is asked again with the next round number: IDOK refused in round 0 leads to round 1. The
        // hook may also end the dialog itself, and then nothing is pressed.
        for (; !m_ended && request.round < kMaxRounds; ++request.round) {
            const int answer = callModalHook(request);
            if (!m_ended)
                PressButton(answer);
        }
        if (!m_ended)
            throw std::logic_error("the modal hook did not close dialog " + std::to_string(m_nIDTemplate));
    } else if (!m_ended) {
        // Tells EndDialog that there is a loop to finish; under the hook it stays false and
        // m_ended alone ends the rounds.
        m_inLoop = true;
        dialog->exec();
    }
    return m_result;
}

bool CDialog::Create(UINT templateId, CWnd* parent) {
    if (widget())
        return false;
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    m_template = std::make_unique<DialogTemplate>(DialogTemplate::load(templateId));
    QWidget* parentWidget = nullptr;
    if (CWnd* top = parent ? parent->GetTopLevelParent() : nullptr)
        parentWidget = top->widget();
    auto* dialog = new Widget(*this, parentWidget);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_built = dialog;
    buildInto(dialog);
    m_modal = false;
    m_ended = false;
    OnInitDialog();
    dialog->show();
    return true;
}

// A modal dialog's widget is left for DoModal to delete, and a modeless one is only hidden and
// stays attached, so Create returns false until it is detached.
void CDialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    if (auto* dialog = dynamic_cast<Widget*>(widget())) {
        if (m_modal && m_inLoop)
            dialog->finish(result);
        else if (!m_modal)
            dialog->hide();
    }
}

// The mark is also taken from the other buttons; an id that matches none clears it everywhere.
void CDialog::SetDefID(int id) {
    if (!widget())
        return;
    for (QPushButton* button : widget()->findChildren<QPushButton*>()) {
        CWnd* wnd = CWnd::FromWidget(button);
        button->setDefault(wnd && wnd->GetDlgCtrlID() == id);
    }
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control)
        control->SetFocus();
}

bool CDialog::OnInitDialog() {
    return true;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialog::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    // Registered handlers come first, so one for IDOK or IDCANCEL replaces OnOK or OnCancel. With
    // query set the answer is only whether the command would be handled, and nothing runs.
    if (CWnd::OnCmdMsg(id, code, ui, query))
        return true;
    if (code != CN_COMMAND)
        return false;
    switch (int(id)) {
    case IDOK:
        if (!query)
            OnOK();
        return true;
    case IDCANCEL:
        if (!query)
            OnCancel();
        return true;
    default:
        if (id == ID_HELP) {
            if (!query)
                SendMessage(WM_COMMANDHELP, 0, LPARAM(m_nIDHelp));
            return true;
        }
        return false;
    }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // As in Windows, closing a dialog is its Cancel.
        SendMessage(WM_COMMAND, MAKEWPARAM(UINT(IDCANCEL), BN_CLICKED), 0);
        // The base handling is not run, so whether the dialog closes is up to the Cancel command.
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

} // namespace platform::ui
