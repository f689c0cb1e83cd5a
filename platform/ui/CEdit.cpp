/*
 * Puts one edit control interface over two Qt widgets, QLineEdit for one line and QPlainTextEdit
 * for several. The methods find out by cast which one is attached and fall back to a neutral
 * result when it is neither. OnAttach connects the widget's change signal to EN_CHANGE for the
 * parent, and OnDetach cuts it. Text is converted between "\r\n" outside and "\n" in the widget,
 * and the multi-line limit is enforced after each change, counted in the outside form.
 */
#include "platform/ui/CEdit.h"

#include "platform/ui/DialogTemplate.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace platform::ui {

namespace {

// Windows keeps "\r\n" between the lines of a multi-line edit; Qt keeps "\n".
QString toWindowsLines(QString text) {
    // Expects bare "\n": a text that already has "\r\n" would get a second "\r".
    return text.replace(u'\n', QStringLiteral("\r\n"));
}
QString fromWindowsLines(QString text) {
    // Drops lone "\r" characters too, so "a\rb" becomes "ab".
    return text.remove(u'\r');
}

// Qt has no limit for several lines. Windows counts each line break as its two characters, so
// what went past the limit is taken back from just before the cursor (what was typed or pasted),
// else from the end.
void enforceMultilineLimit(QPlainTextEdit* edit, int limit) {
    QString text = edit->toPlainText();
    // With a limit of 5, "ab\ncd" counts 5 + 1 = 6, an excess of 1; with the cursor at the end the
    // "d" goes and "ab\nc" counts 5. Removing a break gives back 2, so the result can end one
    // below the limit.
    int excess = int(text.size() + text.count(u'\n')) - limit;
    if (excess <= 0)
        return;
    int position = edit->textCursor().position();
    while (excess > 0 && position > 0) {
        excess -= text.at(position - 1) == u'\n' ? 2 : 1;
        text.remove(--position, 1);
    }
    while (excess > 0 && !text.isEmpty()) {
        excess -= text.back() == u'\n' ? 2 : 1;
        text.chop(1);
    }
    position = std::min(position, int(text.size()));
    // Without the block, setPlainText would emit textChanged and come back into the handler that
    // called this. It also clears the modified flag, the cursor position and the undo history; the
    // first two are put back below.
    QSignalBlocker block(edit);
    edit->setPlainText(text);
    edit->document()->setModified(true);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(position);
    edit->setTextCursor(cursor);
}

} // namespace

bool CEdit::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::Edit, style | WS_CHILD, {}, rect, parent, id);
}

bool CEdit::multiline() const {
    return qobject_cast<QPlainTextEdit*>(widget()) != nullptr;
}

void CEdit::OnAttach() {
    if (auto* line = qobject_cast<QLineEdit*>(widget())) {
        m_changed =
            QObject::connect(line, &QLineEdit::textChanged, line, [this] { NotifyParent(EN_CHANGE); });
        // The standard menu, whose Paste goes through the window's filter as typed text does.
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu belongs to the caller of createStandardContextMenu, hence the unique_ptr, and
        // exec() keeps it alive until a choice is made.
        m_menu = QObject::connect(line, &QWidget::customContextMenuRequested, line, [line](const QPoint& at) {
            std::unique_ptr<QMenu> menu(line->createStandardContextMenu());
            // The name is compared as a prefix because the action's text can carry its shortcut
            // after it.
            for (QAction* action : menu->actions()) {
                // Named as the toolkit names it, in the same translation.
                if (!action->text().startsWith(QLineEdit::tr("&Paste")))
                    continue;
                // Cuts Qt's own paste from the action; otherwise the clipboard text would go in
                // twice, once past the filter.
                action->disconnect();
                QObject::connect(action, &QAction::triggered, line, [line] {
                    if (CWnd* window = CWnd::FromWidget(line))
                        window->PasteAsTyped(QGuiApplication::clipboard()->text());
                });
            }
            menu->exec(line->mapToGlobal(at));
        });
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget())) {
        // The limit comes before the notification, so the parent reads the shortened text, and
        // gets one EN_CHANGE since the trimming is silent.
        m_changed = QObject::connect(text, &QPlainTextEdit::textChanged, text, [this, text] {
            if (m_limit > 0)
                enforceMultilineLimit(text, m_limit);
            NotifyParent(EN_CHANGE);
        });
    }
}

// The handlers hold this object's pointer, and the widget can outlive the attachment, so they must
// not stay connected.
void CEdit::OnDetach() {
    QObject::disconnect(m_changed);
    QObject::disconnect(m_menu);
}

void CEdit::OnSetFocus(CWnd* previous) {
    CWnd::OnSetFocus(previous);
    NotifyParent(EN_SETFOCUS);
}

void CEdit::OnKillFocus(CWnd* next) {
    CWnd::OnKillFocus(next);
    NotifyParent(EN_KILLFOCUS);
}

// Applies the case style to text set by the program; uppercase wins if both styles are set. In a
// multi-line edit setPlainText leaves the cursor at the start, so text over the limit is cut from
// its end.
void CEdit::SetWindowText(std::wstring_view view) {
    QString text = QString::fromWCharArray(view.data(), qsizetype(view.size()));
    if (m_style & ES_UPPERCASE)
        text = text.toUpper();
    else if (m_style & ES_LOWERCASE)
        text = text.toLower();
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        line->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget()))
        edit->setPlainText(fromWindowsLines(text));
}

std::wstring CEdit::GetWindowText() const {
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        return line->text().toStdWString();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget()))
        return toWindowsLines(edit->toPlainText()).toStdWString();
    return {};
}

// Zero or a negative number lifts the limit, which for QLineEdit means its default of 32767.
// QLineEdit shortens text that is too long at once, while a multi-line edit does so at its next
// change.
void CEdit::LimitText(int maxChars) {
    m_limit = std::max(0, maxChars);
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        line->setMaxLength(m_limit > 0 ? m_limit : 32767);
}

int CEdit::GetLimitText() const {
    return m_limit > 0 ? m_limit : 30000;
}

// The style bit is updated even when there is no edit widget and the result is false.
bool CEdit::SetReadOnly(bool readOnly) {
    if (readOnly)
        m_style |= ES_READONLY;
    else
        m_style &= ~ES_READONLY;
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        line->setReadOnly(readOnly);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget()))
        edit->setReadOnly(readOnly);
    else
        return false;
    return true;
}

// With no selection both values are the cursor position. Offsets are Qt's, where a break is one
// character: in "ab\r\ncd" the "c" is at 3 here but at index 4 in GetWindowText.
void CEdit::GetSel(int& start, int& end) const {
    start = end = 0;
    if (auto* line = qobject_cast<QLineEdit*>(widget())) {
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = start + int(line->selectedText().size());
        } else {
            start = end = line->cursorPosition();
        }
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget())) {
        const QTextCursor cursor = edit->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    }
}

void CEdit::SetSel(int start, int end, bool) {
    if (auto* line = qobject_cast<QLineEdit*>(widget())) {
        const int length = int(line->text().size());
        if (start < 0) {
            line->deselect();
            return;
        }
        if (end < 0 || end > length)
            end = length;
        start = std::min(start, length);
        // QLineEdit wants a length, not an end: (0, -1) on five characters becomes start 0, length
        // 5. A start beyond the end gives a negative length, which selects backwards.
        line->setSelection(start, end - start);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget())) {
        QTextCursor cursor = edit->textCursor();
        // characterCount includes the final paragraph separator, so an empty document counts 1 and
        // has length 0.
        const int length = edit->document()->characterCount() - 1;
        if (start < 0) {
            cursor.clearSelection();
        } else {
            if (end < 0 || end > length)
                end = length;
            cursor.setPosition(std::min(start, length));
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        }
        edit->setTextCursor(cursor);
    }
}

// With nothing selected the text is inserted at the cursor. The case style is not applied here,
// unlike in SetWindowText.
void CEdit::ReplaceSel(std::wstring_view view, bool) {
    const QString text = QString::fromWCharArray(view.data(), qsizetype(view.size()));
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        line->insert(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget()))
        edit->textCursor().insertText(fromWindowsLines(text));
}

int CEdit::GetLineCount() const {
    auto* edit = qobject_cast<QPlainTextEdit*>(widget());
    if (!edit)
        return 1;
    // Lines as the control shows them: a wrapped paragraph counts as several.
    int lines = 0;
    // A block not laid out yet reports no lines and counts as one: blocks with 1, 3 and 0 lines
    // give 5.
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return std::max(1, lines);
}

bool CEdit::GetModify() const {
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        return line->isModified();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget()))
        return edit->document()->isModified();
    return false;
}

void CEdit::SetModify(bool modified) {
    if (auto* line = qobject_cast<QLineEdit*>(widget()))
        line->setModified(modified);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget()))
        edit->document()->setModified(modified);
}

void CEdit::Clear() {
    // Deletes the selection only; without one the text stays as it is.
    ReplaceSel({});
}

} // namespace platform::ui
