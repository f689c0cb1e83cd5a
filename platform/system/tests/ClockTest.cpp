/*
 * Checks the conversion between boost times and OLE dates, which count days from 1899-12-30 with
 * the time of day as the fraction, and the two tick counters. The date tests go from plain values
 * in both directions, through millisecond round trips and rounding at midnight, to the values that
 * must be refused.
 */
#include "platform/system/Clock.h"

#include <boost/date_time/posix_time/time_formatters.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace pc = platform::clock;
using boost::gregorian::date;
using boost::posix_time::hours;
using boost::posix_time::milliseconds;
using boost::posix_time::minutes;
using boost::posix_time::ptime;
using boost::posix_time::seconds;

// The sign belongs to the day count alone: -1.25 is day -1, 1899-12-29, plus 0.25 of a day, so
// 06:00 on that date and not 18:00 on the day before.
TEST(ClockTest, OleDatesBothWays) {
    const struct {
        ptime time;
        double ole;
    } cases[] = {
        {ptime(date(1899, 12, 30)), 0.0},
        {ptime(date(1899, 12, 31)), 1.0},
        {ptime(date(1900, 1, 1)), 2.0},
        {ptime(date(1900, 3, 1)), 61.0},
        {ptime(date(2000, 1, 1), hours(12)), 36526.5},
        {ptime(date(2024, 2, 29), hours(18)), 45351.75},
        {ptime(date(1899, 12, 30), hours(6)), 0.25},
        // Before the epoch the whole part counts back and the fraction still adds time.
        {ptime(date(1899, 12, 29)), -1.0},
        {ptime(date(1899, 12, 29), hours(6)), -1.25},
        {ptime(date(1899, 12, 28), hours(18)), -2.75},
        {ptime(date(1400, 1, 1)), -182619.0},
        {ptime(date(9999, 12, 31)), 2958465.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(boost::posix_time::to_simple_string(c.time));
        EXPECT_DOUBLE_EQ(pc::toOleDate(c.time), c.ole);
        EXPECT_EQ(pc::fromOleDate(c.ole), c.time);
    }
    // A bare date counts as its midnight.
    EXPECT_DOUBLE_EQ(pc::toOleDate(date(2000, 1, 1)), 36526.0);
}

TEST(ClockTest, OleDatesKeepMilliseconds) {
    const ptime times[] = {
        ptime(date(1899, 12, 30), milliseconds(1)),
        ptime(date(1970, 1, 1), hours(23) + minutes(59) + seconds(59) + milliseconds(999)),
        ptime(date(2023, 7, 14), hours(9) + minutes(41) + seconds(3) + milliseconds(517)),
        ptime(date(1850, 6, 1), hours(13) + milliseconds(250)),
        ptime(date(9999, 12, 31), hours(23) + minutes(59) + seconds(59) + milliseconds(999)),
    };
    for (const ptime& t : times) {
        SCOPED_TRACE(boost::posix_time::to_simple_string(t));
        // Near 2958465 neighbouring doubles lie about 0.04 ms apart, so the millisecond comes back
        // exactly only if fromOleDate rounds to the nearest one instead of cutting off.
        EXPECT_EQ(pc::fromOleDate(pc::toOleDate(t)), t);
    }
    // A value a hair short of midnight rounds into the next day.
    EXPECT_EQ(pc::fromOleDate(36526.0 - 1e-10), ptime(date(2000, 1, 1)));
    // The whole part here is -1 and the fraction 0.9999999999, so 1899-12-29 gains almost 24 hours
    // and rounds up to the epoch.
    EXPECT_EQ(pc::fromOleDate(-2.0 + 1e-10), ptime(date(1899, 12, 30)));
    // Between -1 and 0 the day is the epoch itself.
    EXPECT_EQ(pc::fromOleDate(-0.5), ptime(date(1899, 12, 30), hours(12)));
}

TEST(ClockTest, OleDatesOutOfRangeThrow) {
    // The finite limits are one day outside 1400-01-01 and 9999-12-31. The literal
    // 2958465.9999999999 is nearer to 2958466 than to the double below it, so it is that same
    // value.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -182620.0,
                             2958466.0,
                             2958465.9999999999,
                             1e300};
    for (double v : values) {
        SCOPED_TRACE(v);
        EXPECT_THROW(pc::fromOleDate(v), std::out_of_range);
    }
    // A default ptime is not_a_date_time, which has no day count.
    EXPECT_THROW(pc::toOleDate(ptime()), std::out_of_range);
    EXPECT_THROW(pc::toOleDate(date(boost::date_time::pos_infin)), std::out_of_range);
}

TEST(ClockTest, TickCountsAgree) {
    // The order of the three reads matters, as the check bounds the middle one by its neighbours.
    // The differences are taken modulo 2^32, so a wrap in between does no harm: from 0xFFFFFFF0 to
    // 0x10 is 0x20.
    const std::uint64_t before = pc::tickCount64();
    const std::uint32_t ticks = pc::tickCount();
    const std::uint64_t after = pc::tickCount64();
    ASSERT_LE(before, after);
    // The 32-bit count is the low half of the 64-bit one, read in between.
    EXPECT_LE(static_cast<std::uint32_t>(ticks - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before));
}
