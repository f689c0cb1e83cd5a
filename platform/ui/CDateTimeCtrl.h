#pragma once

// A date or time picker (DTS_SHORTDATEFORMAT, DTS_LONGDATEFORMAT, DTS_TIMEFORMAT). Times are local.
// Sends DTN_DATETIMECHANGE when the user changes the value.

#include "platform/ui/CWnd.h"

#include <QDateTime>

#include <string_view>

namespace platform::ui {

class ORVANTA_EXPORT CDateTimeCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    QDateTime GetDateTime() const;
    bool SetDateTime(const QDateTime& value);
    // OLE automation dates: days since 1899-12-30, the fraction being the time of day.
    double GetOleTime() const;
    bool SetOleTime(double oleDate);
    bool SetRange(const QDateTime& minimum, const QDateTime& maximum);
    // A Windows display picture ("MMM d yyyy  h:mm tt"): d, M, y, h (12-hour), H, m, s and t (AM or
    // PM) in their Windows counts, text in single quotes.
    bool SetFormat(std::wstring_view format);
    // The picture in Qt's terms, as SetFormat gives it to the widget.
    static QString qtFormat(std::wstring_view format);

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    QMetaObject::Connection m_changed;
    int m_quiet = 0;
};

} // namespace platform::ui
