#pragma once

// A date and time as the suite's records keep it: an OLE date (days since 1899-12-30 00:00, local
// time, the fraction being the time of day) with a valid/invalid status.

#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <optional>

class ORVANTA_EXPORT OleDateTime {
public:
    enum class Status { valid, invalid };

    // 30 December 1899, midnight: the value a date takes when none could be had.
    OleDateTime() = default;
    explicit OleDateTime(double value, Status status = Status::valid) : m_value(value), m_status(status) {}

    // The current local time in whole seconds. Invalid when the clock cannot be broken down into
    // local time (value 0 then) or the result does not convert back to the same second.
    static OleDateTime now();
    // The time to the millisecond; invalid with value 0 for a time that is not a date and time or
    // lies outside the years 1400 to 9999.
    static OleDateTime fromPtime(const boost::posix_time::ptime& time);

    double value() const { return m_value; }
    Status status() const { return m_status; }
    bool isValid() const { return m_status == Status::valid; }
    void setValue(double value) { m_value = value; }
    void setStatus(Status status) { m_status = status; }

    // The value as a time to the millisecond, whatever the status; nothing for a value that is not
    // a finite date between the years 1400 and 9999.
    std::optional<boost::posix_time::ptime> toPtime() const;

    friend bool operator==(const OleDateTime&, const OleDateTime&) = default;

private:
    double m_value = 0.0;
    Status m_status = Status::valid;
};
