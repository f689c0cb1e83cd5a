/*
 * Supplies tick counts from the steady clock, converts between Boost times and OLE day numbers,
 * and returns the version set by the build. Both directions of the OLE conversion split a value
 * into whole days from one epoch and a time of day, and range errors are thrown rather than
 * clamped.
 */
#include "platform/system/Clock.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#ifndef ORVANTA_VERSION
#error "ORVANTA_VERSION must be defined by the build"
#endif

namespace platform::clock {

namespace {

using boost::gregorian::date;
using boost::posix_time::ptime;

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
constexpr double kMicrosecondsPerDay = 86'400'000'000.0;

const date kOleEpoch(1899, 12, 30);

// The range a ptime holds, in OLE days.
const double kFirstOleDay = static_cast<double>((date(1400, 1, 1) - kOleEpoch).days());
const double kLastOleDay = static_cast<double>((date(9999, 12, 31) - kOleEpoch).days());

} // namespace

std::uint64_t tickCount64() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::uint32_t tickCount() {
    return static_cast<std::uint32_t>(tickCount64());
}

double toOleDate(const boost::gregorian::date& day) {
    if (day.is_special())
        throw std::out_of_range("OLE date of a date that is not a day");
    return static_cast<double>((day - kOleEpoch).days());
}

double toOleDate(const ptime& time) {
    if (time.is_special())
        throw std::out_of_range("OLE date of a time that is not a date and time");
    const double days = toOleDate(time.date());
    const double fraction =
        static_cast<double>(time.time_of_day().total_microseconds()) / kMicrosecondsPerDay;
    // For 1899-12-28 18:00 days is -2 and fraction 0.75, which gives -2.75; adding the fraction
    // would give -1.25, a time on the next day.
    return days < 0 ? days - fraction : days + fraction;
}

ptime fromOleDate(double oleDate) {
    // The lower bound is a day below the first one because negative values grow downwards through
    // the day: kFirstOleDay - 0.75 is still 1400-01-01, at 18:00.
    if (!std::isfinite(oleDate) || oleDate <= kFirstOleDay - 1 || oleDate >= kLastOleDay + 1)
        throw std::out_of_range("OLE date out of range: " + std::to_string(oleDate));
    // Truncation goes towards zero, so -1.25 splits into day -1 and 0.25; floor would pick day -2.
    const double whole = std::trunc(oleDate);
    // Rounding to the millisecond may give 24:00, which the addition carries into the next day.
    const auto milliseconds = std::llround(std::fabs(oleDate - whole) * kMillisecondsPerDay);
    const ptime result(kOleEpoch + boost::gregorian::days(static_cast<long>(whole)),
                       boost::posix_time::milliseconds(milliseconds));
    // A time late on the last day can pass the first check and still round up into the year 10000.
    if (result.date() > date(9999, 12, 31))
        throw std::out_of_range("OLE date out of range: " + std::to_string(oleDate));
    return result;
}

std::wstring buildVersion() {
    return L"" ORVANTA_VERSION;
}

} // namespace platform::clock
