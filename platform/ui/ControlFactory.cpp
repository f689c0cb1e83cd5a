/*
 * Turns a control's kind, style bits, text and id into a Qt widget and joins it to the wrapper
 * object that drives it. ControlFactory::create picks a wrapper for the kind and hands it to
 * attachNew, which has createWidget build the widget and then attaches the two;
 * CWnd::CreateControl enters at attachNew with itself as the wrapper. The Qt parent owns the
 * widget, while the wrapper belongs to the caller, so their lifetimes are separate. What later
 * code needs from the widget alone, such as its id and a label's unprocessed text, travels as
 * dynamic properties on it.
 */
#include "platform/ui/ControlFactory.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CCustomCtrl.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDateTimeCtrl.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CProgressCtrl.h"
#include "platform/ui/CSliderCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CStatic.h"
#include "platform/ui/CTabCtrl.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/ControlWidgets.h"
#include "platform/ui/ResourceLoader.h"
#include "platform/ui/UserLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QTreeWidget>

namespace platform::ui {

namespace {

// Dynamic property in which createWidget stores the control id on the widget itself, so the id
// does not depend on a wrapper being attached. Code that reads it must use the same spelling.
const char* const kCtrlIdProperty = "orvantaCtrlId";

// Static texts and both sorts of edit keep their alignment in the lowest two style bits. The bits
// form one number, not two flags: 1 centres, 2 aligns right, and both 0 and 3 fall to the left.
Qt::Alignment horizontalAlignment(DWORD style) {
    switch (style & 0x3) {
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Builds the bare widget for a kind and translates the style bits that Qt expresses as widget
// settings. Visibility, enabling, tab stops and the id apply to every kind and are left to
// createWidget. A new kind needs a case here and a matching one in createWrapper, as the wrapper
// must suit the widget class made here.
QWidget* makeWidget(ControlKind kind, DWORD style, const std::wstring& text, QWidget* parent) {
    const QString qtext = QString::fromStdWString(text);
    switch (kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(parent);
        label->setAlignment(horizontalAlignment(style) | Qt::AlignTop);
        label->setWordWrap(true);
        if (style & SS_SUNKEN)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Has to be set before setStaticText runs, which reads it to decide whether an ampersand
        // is a marker or plain text.
        label->setProperty("orvantaNoPrefix", bool(style & SS_NOPREFIX));
        ControlFactory::setStaticText(label, text);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(parent);
        // An icon's text is the decimal number of its image; text that is not a number converts to
        // 0. When no image is found the label stays empty, but the control still exists under its
        // id.
        const QPixmap icon = loadImageResource("icons", qtext.toUInt());
        if (!icon.isNull())
            label->setPixmap(icon);
        return label;
    }
    case ControlKind::Edit: {
        if (style & ES_MULTILINE) {
            auto* edit = new QPlainTextEdit(parent);
            QTextOption lines = edit->document()->defaultTextOption();
            lines.setAlignment(horizontalAlignment(style));
            edit->document()->setDefaultTextOption(lines);
            edit->setPlainText(qtext);
            edit->setReadOnly(style & ES_READONLY);
            // Tab moves on to the next control; by default this widget would insert a tab
            // character.
            edit->setTabChangesFocus(true);
            // Either horizontal style turns wrapping off, but only WS_HSCROLL also gives a scroll
            // bar, so an edit with ES_AUTOHSCROLL alone scrolls sideways just by moving the
            // cursor.
            edit->setLineWrapMode((style & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap
                                                                          : QPlainTextEdit::WidgetWidth);
            edit->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
            return edit;
        }
        auto* edit = new QLineEdit(qtext, parent);
        edit->setReadOnly(style & ES_READONLY);
        edit->setAlignment(horizontalAlignment(style) | Qt::AlignVCenter);
        if (style & ES_PASSWORD)
            edit->setEchoMode(QLineEdit::Password);
        if (style & (ES_NUMBER | ES_UPPERCASE | ES_LOWERCASE))
            edit->setValidator(new EditValidator(style, edit));
        return edit;
    }
    case ControlKind::Button: {
        // The button type is a number inside BS_TYPEMASK, not a set of flags, so the masked value
        // is compared whole; testing single bits could match several types.
        QPushButton* button =
            (style & BS_TYPEMASK) == BS_OWNERDRAW ? new OwnerDrawButton(parent) : new QPushButton(parent);
        button->setText(qtext);
        // In a dialog Qt makes push buttons auto-default, so the one with the focus would take
        // over the Enter key. With this off, only the BS_DEFPUSHBUTTON style makes a button the
        // default here.
        button->setAutoDefault(false);
        button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(qtext, parent);
    case ControlKind::RadioButton: {
        auto* radio = new RadioWidget(parent);
        radio->setText(qtext);
        // Qt's own exclusion treats all radio buttons of one parent as a single group, so choosing
        // in one group would clear another in the same dialog.
        radio->setAutoExclusive(false);
        return radio;
    }
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(qtext, parent);
        // The box may lie over sibling controls that share its parent; mouse events must pass
        // through its area to reach them.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        group->setFocusPolicy(Qt::NoFocus);
        return group;
    }
    case ControlKind::ComboBox: {
        auto* combo = new DropDownComboBox(parent);
        const DWORD type = style & 0x3;
        combo->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
        // Otherwise Enter in an editable box would add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        if (combo->isEditable()) {
            // Making the box editable creates a completer that finishes typed text by itself, so
            // it can only be removed after setEditable. A box that is not editable has no edit
            // field, and the template's text is not used for it.
            combo->setCompleter(nullptr);
            combo->setEditText(qtext);
        }
        return combo;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        // LBS_EXTENDEDSEL wins when both selection styles are set.
        list->setSelectionMode((style & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                               : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                           : QAbstractItemView::SingleSelection);
        return list;
    }
    case ControlKind::ListCtrl: {
        auto* list = new QTreeWidget(parent);
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setHeaderHidden(style & LVS_NOCOLUMNHEADER);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionsMovable(false);
        // A new QTreeWidget starts with one column; the list starts with none, so the first column
        // added gets index 0.
        list->setColumnCount(0);
        // Long texts of a narrow column keep both ends (file names that share their beginning).
        list->setTextElideMode(Qt::ElideMiddle);
        return list;
    }
    case ControlKind::TreeCtrl: {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        tree->setColumnCount(1);
        tree->setRootIsDecorated(style & (TVS_LINESATROOT | TVS_HASBUTTONS));
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return tree;
    }
    case ControlKind::Spin:
        return new SpinWidget(style & UDS_HORZ, parent);
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }
    case ControlKind::Tab: {
        auto* tabs = new QTabBar(parent);
        tabs->setExpanding(false);
        return tabs;
    }
    case ControlKind::DateTime: {
        auto* picker = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
        // Month names and the calendar in the user's language; the picture stays the regional one.
        picker->setLocale(userLanguageLocale());
        const DWORD format = style & 0xF;
        // A default-constructed QLocale is the application's default one, separate from the
        // language locale set on the picker above; the date and time patterns come from it.
        const QLocale locale;
        if (format == DTS_TIMEFORMAT) {
            picker->setDisplayFormat(locale.timeFormat(QLocale::ShortFormat));
        } else {
            picker->setDisplayFormat(
                locale.dateFormat(format == DTS_LONGDATEFORMAT ? QLocale::LongFormat : QLocale::ShortFormat));
            picker->setCalendarPopup(!(style & DTS_UPDOWN));
        }
        return picker;
    }
    case ControlKind::Custom:
        return new PaintWidget(parent);
    case ControlKind::Slider: {
        auto* slider = new SliderWidget((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
        slider->setRange(0, 100);
        slider->setSingleStep(1);
        slider->setPageStep(20);
        return slider;
    }
    }
    return new QWidget(parent);
}

} // namespace

// Shows text in a label, dropping the ampersands that mark access keys. Widgets other than labels
// are ignored.
void ControlFactory::setStaticText(QWidget* widget, const std::wstring& text) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label)
        return;
    const QString raw = QString::fromStdWString(text);
    // The text as given, markers included, is kept here because the displayed text may have lost
    // them.
    label->setProperty("orvantaText", raw);
    // Without this Qt would guess the format, and a text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    // With a buddy, QLabel handles the marker itself and underlines the letter, so the text goes
    // in unchanged.
    if (label->property("orvantaNoPrefix").toBool() || label->buddy()) {
        label->setText(raw);
        return;
    }
    // Without a buddy a label would show the marker itself.
    QString shown;
    // An ampersand is skipped and the character after it copied unseen, so a doubled one leaves
    // one: "&Save && Exit" becomes "Save & Exit". An ampersand at the very end has nothing to mark
    // and is kept.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&' && i + 1 < raw.size())
            ++i;
        shown += raw[i];
    }
    label->setText(shown);
}

QWidget* ControlFactory::createWidget(ControlKind kind, DWORD style, const std::wstring& text,
                                      QWidget* parent, int id) {
    QWidget* widget = makeWidget(kind, style, text, parent);
    widget->setProperty(kCtrlIdProperty, id);
    // Set explicitly either way, because Qt leaves a child hidden when it is added to a parent
    // that is already on screen.
    widget->setHidden(!(style & WS_VISIBLE));
    widget->setEnabled(!(style & WS_DISABLED));
    // Only widgets that Tab could reach are changed: they can still be clicked into. One that
    // takes no focus, such as a group box, must not gain click focus here.
    if (!(style & WS_TABSTOP) && (widget->focusPolicy() & Qt::TabFocus))
        widget->setFocusPolicy(Qt::ClickFocus);
    return widget;
}

std::unique_ptr<CWnd> ControlFactory::createWrapper(ControlKind kind) {
    switch (kind) {
    case ControlKind::Static:
    case ControlKind::Icon:
        return std::make_unique<CStatic>();
    case ControlKind::Edit:
        return std::make_unique<CEdit>();
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
        return std::make_unique<CButton>();
    case ControlKind::ComboBox:
        return std::make_unique<CComboBox>();
    case ControlKind::ListBox:
        return std::make_unique<CListBox>();
    case ControlKind::ListCtrl:
        return std::make_unique<CListCtrl>();
    case ControlKind::TreeCtrl:
        return std::make_unique<CTreeCtrl>();
    case ControlKind::Spin:
        return std::make_unique<CSpinButtonCtrl>();
    case ControlKind::Progress:
        return std::make_unique<CProgressCtrl>();
    case ControlKind::Tab:
        return std::make_unique<CTabCtrl>();
    case ControlKind::DateTime:
        return std::make_unique<CDateTimeCtrl>();
    case ControlKind::Custom:
        return std::make_unique<CCustomCtrl>();
    case ControlKind::Slider:
        return std::make_unique<CSliderCtrl>();
    }
    return std::make_unique<CWnd>();
}

// Records the bits in the wrapper only; the widget it may already have does not change.
void ControlFactory::setStyle(CWnd& wrapper, DWORD style) {
    wrapper.m_style = style;
}

// Builds a widget and attaches it to an existing wrapper. False when the wrapper already has a
// widget, in which case nothing is created.
bool ControlFactory::attachNew(CWnd& wrapper, ControlKind kind, DWORD style, const std::wstring& text,
                               QWidget* parent, int id) {
    if (wrapper.widget())
        return false;
    QWidget* widget = createWidget(kind, style, text, parent, id);
    // Stored before Attach so that the wrapper's OnAttach handler already finds the style.
    wrapper.m_style = style;
    if (!wrapper.Attach(widget)) {
        // The parent already owns the widget, so without this a control with no wrapper would
        // remain in the window.
        delete widget;
        return false;
    }
    return true;
}

// The result is never null, but it has no widget if attaching failed, hence the check before the
// property is set.
std::unique_ptr<CWnd> ControlFactory::create(const ControlTemplate& control, QWidget* parent) {
    std::unique_ptr<CWnd> wrapper = createWrapper(control.kind);
    attachNew(*wrapper, control.kind, control.style, control.text, parent, control.id);
    if (control.kind == ControlKind::ListCtrl && wrapper->widget())
        wrapper->widget()->setProperty(kFitColumnsProperty, true);
    // A limit of zero or less means none was given, and a limit on a control whose wrapper is not
    // a CEdit has no effect.
    if (control.limit > 0) {
        if (auto* edit = dynamic_cast<CEdit*>(wrapper.get()))
            edit->LimitText(control.limit);
    }
    return wrapper;
}

// Fails without a parent that has a widget, or when this object already has one of its own.
bool CWnd::CreateControl(ControlKind kind, DWORD style, std::wstring_view text, const CRect& rect,
                         CWnd* parent, int id) {
    QWidget* parentWidget = parent ? parent->widget() : nullptr;
    if (!parentWidget)
        return false;
    if (!ControlFactory::attachNew(*this, kind, style, std::wstring(text), parentWidget, id))
        return false;
    // The rectangle is relative to the parent. A reversed one, say left 50 and right 40, has width
    // -10 and is clamped to 0.
    m_widget->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    return true;
}

} // namespace platform::ui
