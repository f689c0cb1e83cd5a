/*
 * Converts between the system clock, Boost times and OLE dates by way of platform::clock.
 * Out-of-range errors of the conversions end here: a time that cannot be converted becomes an
 * invalid 0, a number that cannot becomes an empty optional.
 */
#include "viscocommon/OleDateTime.h"

#include "platform/system/Clock.h"

#include <boost/date_time/posix_time/conversion.hpp>

#include <ctime>
#include <stdexcept>

OleDateTime OleDateTime::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (seconds == static_cast<std::time_t>(-1) || !localtime_r(&seconds, &local))
        return OleDateTime(0.0, Status::invalid);
    try {
        const boost::posix_time::ptime time = boost::posix_time::ptime_from_tm(local);
        const double value = platform::clock::toOleDate(time);
        // The conversion must give back the same second, or the stamp cannot be trusted.
        const Status status = platform::clock::fromOleDate(value) == time ? Status::valid : Status::invalid;
        // After a mismatch the computed value is kept and only the status says invalid, unlike the
        // failures that give 0.
        return OleDateTime(value, status);
    } catch (const std::exception&) {
        return OleDateTime(0.0, Status::invalid);
    }
}

OleDateTime OleDateTime::fromPtime(const boost::posix_time::ptime& time) {
    try {
        return OleDateTime(platform::clock::toOleDate(time));
    } catch (const std::out_of_range&) {
        return OleDateTime(0.0, Status::invalid);
    }
}

std::optional<boost::posix_time::ptime> OleDateTime::toPtime() const {
    try {
        return platform::clock::fromOleDate(m_value);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}
