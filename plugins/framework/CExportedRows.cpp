/*
 * Recognises rows already sent by comparing times cut to whole seconds and keeping keys for the
 * latest second only.
 */
#include "plugins/framework/CExportedRows.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace {

// 10:00:05.7 becomes 10:00:05; a time with no ptime form stays empty.
std::optional<boost::posix_time::ptime> wholeSecond(const OleDateTime& time) {
    auto exact = time.toPtime();
    if (exact)
        *exact -= boost::posix_time::microseconds(exact->time_of_day().fractional_seconds());
    return exact;
}

} // namespace

bool CExportedRows::alreadyExported(const OleDateTime& time, const std::wstring& key) const {
    return !m_keys.empty() && wholeSecond(time) == wholeSecond(m_boundary) && m_keys.count(key) != 0;
}

void CExportedRows::markExported(const OleDateTime& time, const std::wstring& key) {
    const auto second = wholeSecond(time);
    if (!second)
        return;
    // A later second replaces the boundary and its keys; an earlier one passes both tests and
    // leaves no trace.
    if (m_keys.empty() || *second > *wholeSecond(m_boundary)) {
        m_boundary = OleDateTime::fromPtime(*second);
        m_keys.clear();
    }
    if (*second == *wholeSecond(m_boundary))
        m_keys.insert(key);
}
