/*
 * Gives a QComboBox the behaviour of the Windows control: its return codes, searches, sorting and
 * notifications. OnAttach wires the widget's signals and drop-down hooks to messages for the
 * parent, and OnDetach undoes that. Methods that change the list or the selection raise m_quiet
 * meanwhile, which keeps the selection handler from reporting the program's own changes as the
 * user's. Most methods fetch the widget anew and return an error or an empty result when there is
 * none.
 */
#include "platform/ui/CComboBox.h"

#include "platform/ui/ControlWidgets.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/QtText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace platform::ui {

namespace {

// Windows' search: from the item after start to the end, then from the first item up to start.
template <class Match> int search(const QComboBox* combo, int start, Match match) {
    const int count = combo ? combo->count() : 0;
    if (count == 0)
        return CB_ERR;
    // With 5 items and start 3, the order is 4, 0, 1, 2, 3: the start item comes last, so a lone
    // match is found again. A start of 4 gives first 5, which the modulo turns into 0; a start
    // outside the list begins at 0.
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int k = 0; k < count; ++k) {
        const int i = (first + k) % count;
        if (match(combo->itemText(i)))
            return i;
    }
    return CB_ERR;
}

} // namespace

bool CComboBox::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::ComboBox, style | WS_CHILD, {}, rect, parent, id);
}

void CComboBox::OnAttach() {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo)
        return;
    if (auto* dropDown = dynamic_cast<DropDownComboBox*>(combo)) {
        dropDown->onDropDown = [this] { OnDropDown(); };
        dropDown->onCloseUp = [this] { OnCloseUp(); };
    }
    routeKeysFrom(combo->view());
    m_connections.push_back(QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] {
        // Qt emits this signal for changes made by code too; m_quiet is above zero during those.
        if (m_quiet == 0)
            NotifyParent(CBN_SELCHANGE);
    }));
    // Only an editable box has a line edit. Its textEdited signal fires for the user's typing and
    // not for text set by code, so no m_quiet test is needed.
    if (QLineEdit* edit = combo->lineEdit()) {
        m_connections.push_back(
            QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { NotifyParent(CBN_EDITCHANGE); }));
    }
}

CComboBox::~CComboBox() {
    // The widget may outlive this object (its window goes later): it must not call back.
    OnDetach();
}

void CComboBox::OnDropDown() {
    NotifyParent(CBN_DROPDOWN);
}

void CComboBox::OnCloseUp() {
    NotifyParent(CBN_CLOSEUP);
}

void CComboBox::OnDetach() {
    if (auto* dropDown = dynamic_cast<DropDownComboBox*>(widget())) {
        // These hooks capture this object, and disconnecting signals doesn't reach them, so they
        // are cleared by hand.
        dropDown->onDropDown = nullptr;
        dropDown->onCloseUp = nullptr;
    }
    for (auto& connection : m_connections)
        QObject::disconnect(connection);
    // An emptied list lets OnDetach run again, as it does when the destructor follows an earlier
    // detach.
    m_connections.clear();
}

QWidget* CComboBox::inputWidget() const {
    auto* combo = qobject_cast<QComboBox*>(widget());
    // In an editable box the line edit inside it takes the input, not the box itself.
    if (combo && combo->lineEdit())
        return combo->lineEdit();
    return widget();
}

int CComboBox::AddString(std::wstring_view view) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo)
        return CB_ERR;
    const QString text = toQ(view);
    int index = combo->count();
    // Goes before the first item that compares greater, so equal texts keep their order of
    // arrival: with "apple" and "Pear" in the list, "banana" gets index 1 and "pear" index 2. This
    // relies on the list being in order already, which InsertString does not ensure.
    if (m_style & CBS_SORT) {
        for (int i = 0; i < combo->count(); ++i) {
            if (QString::compare(text, combo->itemText(i), Qt::CaseInsensitive) < 0) {
                index = i;
                break;
            }
        }
    }
    return InsertString(index, view);
}

int CComboBox::InsertString(int index, std::wstring_view text) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo || index > combo->count())
        return CB_ERR;
    if (index < 0)
        index = combo->count();
    // Qt selects the first item a list gets; Windows selects nothing.
    const int selected = combo->currentIndex();
    const QString editText = combo->isEditable() ? combo->currentText() : QString();
    // A counter rather than a flag, so that nested quiet sections end only with the outermost one.
    ++m_quiet;
    combo->insertItem(index, toQ(text));
    // Only a box that had no selection needs repair. Clearing the index also affects the edit
    // text, so the saved text goes back after it.
    if (selected < 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(editText);
    }
    --m_quiet;
    return index;
}

int CComboBox::DeleteString(int index) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo || index < 0 || index >= combo->count())
        return CB_ERR;
    // Removing an item can move Qt's current index; that must not reach the parent as a choice of
    // the user.
    ++m_quiet;
    combo->removeItem(index);
    --m_quiet;
    return combo->count();
}

void CComboBox::ResetContent() {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo)
        return;
    ++m_quiet;
    combo->clear();
    --m_quiet;
}

int CComboBox::GetCount() const {
    auto* combo = qobject_cast<QComboBox*>(widget());
    return combo ? combo->count() : 0;
}

int CComboBox::GetCurSel() const {
    auto* combo = qobject_cast<QComboBox*>(widget());
    return combo && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

void CComboBox::ShowDropDown(bool show) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo)
        return;
    if (show)
        combo->showPopup();
    else
        combo->hidePopup();
}

bool CComboBox::GetDroppedState() const {
    auto* combo = qobject_cast<QComboBox*>(widget());
    return combo && combo->view() && combo->view()->isVisible();
}

int CComboBox::SetCurSel(int index) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo)
        return CB_ERR;
    ++m_quiet;
    const bool valid = index >= 0 && index < combo->count();
    // Any index out of range clears the selection, so -1 does its work and still returns CB_ERR.
    combo->setCurrentIndex(valid ? index : -1);
    if (!valid && combo->isEditable())
        combo->setEditText({});
    --m_quiet;
    return valid ? index : CB_ERR;
}

int CComboBox::GetLBText(int index, std::wstring& text) const {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo || index < 0 || index >= combo->count())
        return CB_ERR;
    // Written only for a valid index; on failure the caller's string stays unchanged.
    text = combo->itemText(index).toStdWString();
    return int(text.size());
}

std::wstring CComboBox::GetLBText(int index) const {
    std::wstring text;
    // The error code is dropped: a bad index and an item with empty text both give an empty
    // string.
    GetLBText(index, text);
    return text;
}

int CComboBox::GetLBTextLen(int index) const {
    std::wstring text;
    return GetLBText(index, text);
}

int CComboBox::FindString(int start, std::wstring_view prefix) const {
    const QString wanted = toQ(prefix);
    return search(qobject_cast<QComboBox*>(widget()), start,
                  [&](const QString& item) { return item.startsWith(wanted, Qt::CaseInsensitive); });
}

int CComboBox::FindStringExact(int start, std::wstring_view text) const {
    const QString wanted = toQ(text);
    return search(qobject_cast<QComboBox*>(widget()), start,
                  [&](const QString& item) { return item.compare(wanted, Qt::CaseInsensitive) == 0; });
}

int CComboBox::SelectString(int start, std::wstring_view prefix) {
    // Without a match the current selection stays. With one, SetCurSel makes the change, so no
    // CBN_SELCHANGE is sent.
    const int index = FindString(start, prefix);
    if (index != CB_ERR)
        SetCurSel(index);
    return index;
}

int CComboBox::SetItemData(int index, UINT_PTR data) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo || index < 0 || index >= combo->count())
        return CB_ERR;
    // Stored as qulonglong so that GetItemData can read it back with toULongLong; an item that was
    // never given data reads as 0.
    combo->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

UINT_PTR CComboBox::GetItemData(int index) const {
    auto* combo = qobject_cast<QComboBox*>(widget());
    // A stored value equal to this cast CB_ERR can't be told from a failure.
    if (!combo || index < 0 || index >= combo->count())
        return UINT_PTR(CB_ERR);
    return UINT_PTR(combo->itemData(index).toULongLong());
}

bool CComboBox::LimitText(int maxChars) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (!combo || !combo->lineEdit())
        return false;
    // Zero or a negative limit restores 32767, the default maximum of QLineEdit.
    combo->lineEdit()->setMaxLength(maxChars > 0 ? maxChars : 32767);
    return true;
}

void CComboBox::SetWindowText(std::wstring_view text) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    // A drop-down list shows its selected item, so setting the text does nothing there.
    if (combo && combo->isEditable())
        combo->setEditText(toQ(text));
}

std::wstring CComboBox::GetWindowText() const {
    auto* combo = qobject_cast<QComboBox*>(widget());
    return combo ? combo->currentText().toStdWString() : std::wstring();
}

} // namespace platform::ui
