#pragma once

// For the tests of edit controls: a bare parent window to create an edit in, and typing
// into a widget the way a person does (key presses through Qt, so that the control's key and
// character handlers run).

#include "platform/ui/CEdit.h"
#include "platform/ui/CWnd.h"

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <string>

namespace edittest {

inline constexpr wchar_t kBackspace = L'\b';
inline constexpr wchar_t kDelete = L'\x7f';

// Types the text; kBackspace and kDelete press those keys.
inline void type(QWidget* widget, const std::wstring& keys) {
    for (wchar_t key : keys) {
        if (key == kBackspace)
            QTest::keyClick(widget, Qt::Key_Backspace);
        else if (key == kDelete)
            QTest::keyClick(widget, Qt::Key_Delete);
        else {
            // Letters and digits by their key, as a keyboard gives them; the rest by text alone.
            const QChar character{char16_t(key)};
            const int code = key < 0x80 ? character.toUpper().unicode() : int(Qt::Key_unknown);
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(code), QString(character), Qt::NoModifier);
        }
    }
}

// A top-level window holding one edit of the given class, id 1000.
template <class Edit> class EditHost {
public:
    template <class... Args> explicit EditHost(Args&&... args) : m_edit(std::forward<Args>(args)...) {
        m_parent.Attach(&m_window);
        m_edit.Create(platform::ui::WS_VISIBLE | platform::ui::ES_AUTOHSCROLL, platform::ui::CRect(0, 0, 120, 20),
                      &m_parent, 1000);
    }
    ~EditHost() {
        m_edit.DestroyWindow();
        m_parent.Detach();
    }

    Edit& edit() { return m_edit; }
    QLineEdit* line() const { return qobject_cast<QLineEdit*>(m_edit.widget()); }

    // The text with the caret at start (start == end) or start to end selected.
    void set(const std::wstring& text, int start, int end) {
        m_edit.SetWindowText(text);
        if (start == end)
            line()->setCursorPosition(start);
        else
            m_edit.SetSel(start, end);
    }

private:
    QWidget m_window;
    platform::ui::CWnd m_parent;
    Edit m_edit;
};

} // namespace edittest
