/*
 * Wraps a QDateTimeEdit as a date and time control that tells its parent about changes by
 * DTN_DATETIMECHANGE. OnAttach connects the widget's change signal and adds a key filter for
 * months shown as names; OnDetach cuts the connection. Values pass as QDateTime or as OLE dates,
 * which go through the QDateTime methods. m_quiet holds back the notification while SetDateTime
 * changes the value.
 */
#include "platform/ui/CDateTimeCtrl.h"

#include "platform/ui/DialogTemplate.h"

#include <QDateTimeEdit>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// Day zero of OLE dates, which count days from here with the time as a fraction.
const QDateTime& oleEpoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

// Digits typed into a month shown as a name ("MMM") choose the month by its number, as they do where
// the month shows as a number: "1" waits for a second digit, "12" or "3" is the whole month.
class MonthDigits : public QObject {
public:
    explicit MonthDigits(QDateTimeEdit* picker) : QObject(picker), m_picker(picker) {
        // OnAttach looks for this name to see whether the picker already has its filter.
        setObjectName(QStringLiteral("orvantaMonthDigits"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_picker)
            return false;
        // Leaving the field or clicking drops a half-typed month, so the next digit starts afresh.
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::MouseButtonPress) {
            m_typed.clear();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool textMonth = m_picker->currentSection() == QDateTimeEdit::MonthSection &&
                               m_picker->displayFormat().contains(QStringLiteral("MMM"));
        // Other keys go on to the picker and also end a half-typed month.
        if (!textMonth || text.size() != 1 || !text[0].isDigit()) {
            m_typed.clear();
            return false;
        }
        const int sectionIndex = m_picker->currentSectionIndex();
        if (sectionIndex != m_section)
            m_typed.clear();
        m_section = sectionIndex;
        m_typed += text;
        // "1" then "5" would be 15, so the 5 starts a new month.
        if (m_typed.toInt() > 12)
            m_typed = text;
        const int month = m_typed.toInt();
        // A leading "0" is no month yet and leaves the date alone; "05" then gives May.
        if (month >= 1) {
            const QDate date = m_picker->date();
            // The day is cut to the new month's length, since 31 January with month 2 would
            // otherwise be an invalid date.
            const int day = std::min(date.day(), QDate(date.year(), month, 1).daysInMonth());
            m_picker->setDate(QDate(date.year(), month, day));
        }
        // Like a numeric field, go on once no further digit could make a month.
        if (m_typed.size() == 2 || month > 1) {
            m_typed.clear();
            if (sectionIndex + 1 < m_picker->sectionCount())
                m_picker->setSelectedSection(m_picker->sectionAt(sectionIndex + 1));
        }
        // The key is used up, or the picker would handle the digit as well.
        return true;
    }

private:
    QDateTimeEdit* m_picker;
    QString m_typed;
    int m_section = -1;
};

} // namespace

bool CDateTimeCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::DateTime, style | WS_CHILD, {}, rect, parent, id);
}

void CDateTimeCtrl::OnAttach() {
    if (auto* picker = qobject_cast<QDateTimeEdit*>(widget())) {
        // The filter belongs to the picker and outlives OnDetach, so attaching again must not add
        // another.
        if (!picker->findChild<QObject*>(QStringLiteral("orvantaMonthDigits"), Qt::FindDirectChildrenOnly))
            picker->installEventFilter(new MonthDigits(picker));
        m_changed = QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, picker, [this] {
            if (m_quiet == 0) {
                NMHDR change;
                NotifyParent(change, DTN_DATETIMECHANGE);
            }
        });
    }
}

void CDateTimeCtrl::OnDetach() {
    QObject::disconnect(m_changed);
}

QDateTime CDateTimeCtrl::GetDateTime() const {
    auto* picker = qobject_cast<QDateTimeEdit*>(widget());
    return picker ? picker->dateTime() : QDateTime();
}

bool CDateTimeCtrl::SetDateTime(const QDateTime& value) {
    auto* picker = qobject_cast<QDateTimeEdit*>(widget());
    if (!picker || !value.isValid())
        return false;
    // setDateTime emits its signal before it returns, so the parent hears of the user's changes
    // but not of this one.
    ++m_quiet;
    picker->setDateTime(value);
    --m_quiet;
    return true;
}

// Noon on 1 January 1900 is 2.5. Without a valid value the result is 0.0, the same as the epoch
// itself.
double CDateTimeCtrl::GetOleTime() const {
    const QDateTime value = GetDateTime();
    if (!value.isValid())
        return 0.0;
    const double days = double(oleEpoch().date().daysTo(value.date()));
    return days + value.time().msecsSinceStartOfDay() / 86400000.0;
}

bool CDateTimeCtrl::SetOleTime(double oleDate) {
    // The whole part is the day and the rest the time: 2.75 is 1 January 1900, 18:00.
    const double days = std::floor(oleDate);
    const QDate date = oleEpoch().date().addDays(qint64(days));
    const QTime time = QTime(0, 0).addMSecs(int(std::lround((oleDate - days) * 86400000.0)) % 86400000);
    return SetDateTime(QDateTime(date, time));
}

bool CDateTimeCtrl::SetRange(const QDateTime& minimum, const QDateTime& maximum) {
    auto* picker = qobject_cast<QDateTimeEdit*>(widget());
    if (!picker)
        return false;
    picker->setDateTimeRange(minimum, maximum);
    return true;
}

// Turns a Windows picture into Qt's: "h:mm tt" becomes "h:mm AP". Only the AM or PM marker
// differs; the other letters are copied.
QString CDateTimeCtrl::qtFormat(std::wstring_view format) {
    QString result;
    bool quoted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const wchar_t c = format[i];
        if (c == L'\'') {
            // Inside quotes a "t" is plain text and must not become a marker.
            quoted = !quoted;
            result += QLatin1Char('\'');
            continue;
        }
        if (!quoted && c == L't') {
            // "t" and "tt" both show the AM or PM marker, which also makes Qt's "h" a 12-hour hour.
            while (i + 1 < format.size() && format[i + 1] == L't')
                ++i;
            result += QStringLiteral("AP");
            continue;
        }
        result += QChar(char16_t(c));
    }
    return result;
}

bool CDateTimeCtrl::SetFormat(std::wstring_view format) {
    auto* picker = qobject_cast<QDateTimeEdit*>(widget());
    if (!picker)
        return false;
    picker->setDisplayFormat(qtFormat(format));
    return true;
}

} // namespace platform::ui
