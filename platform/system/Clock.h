#pragma once

// Tick counts, OLE dates and the build's version.

#include "platform/system/Export.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <string>

namespace platform::clock {

// Milliseconds of a monotonic clock, like GetTickCount: the 32-bit count wraps after 49.7 days, so
// compare two counts by their unsigned difference.
ORVANTA_EXPORT std::uint32_t tickCount();
ORVANTA_EXPORT std::uint64_t tickCount64();

// OLE dates, as the database and the suite's records keep times: days since 1899-12-30 00:00, the
// fraction being the time of day. Before that day the whole part is negative and the fraction still
// adds time: -1.25 is 1899-12-29 06:00. Precision is one millisecond.
// Throws std::out_of_range for a value that is not a finite date from 1400-01-01 to 9999-12-31 23:59:59.999
// (the dates a ptime holds), and for a ptime that is not a date and time.
ORVANTA_EXPORT double toOleDate(const boost::posix_time::ptime& time);
ORVANTA_EXPORT double toOleDate(const boost::gregorian::date& date);
ORVANTA_EXPORT boost::posix_time::ptime fromOleDate(double oleDate);

// The project's version, "2.0.0".
ORVANTA_EXPORT std::wstring buildVersion();

} // namespace platform::clock
