// Dates read from the stored text: the archives' own form is converted by arithmetic, and must give
// exactly the OLE date the calendar conversion gives, for every day it accepts and none it refuses.
#include "appcore/database/DatabaseFields.h"

#include "platform/system/Clock.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

using APPCORE::dateFromText;

// The OLE date of the fields by the calendar library; the empty date for a day it refuses.
OleDateTime calendarDate(int year, int month, int day, int hours, int minutes, int seconds, long microseconds) {
    try {
        const boost::posix_time::ptime time(
            boost::gregorian::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                                   static_cast<unsigned short>(day)),
            boost::posix_time::hours(hours) + boost::posix_time::minutes(minutes) +
                boost::posix_time::seconds(seconds) + boost::posix_time::microseconds(microseconds));
        return OleDateTime(platform::clock::toOleDate(time));
    } catch (const std::exception&) {
        return OleDateTime();
    }
}

std::string writtenForm(int year, int month, int day, int hours, int minutes, int seconds, long microseconds) {
    char text[48];
    if (microseconds != 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06ld", year, month, day, hours, minutes,
                      seconds, microseconds);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hours, minutes, seconds);
    return text;
}

TEST(DateFromTextTest, TheWrittenFormGivesTheCalendarsDateOrNone) {
    struct Case {
        int year, month, day, hours, minutes, seconds;
        long microseconds;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0},       // the epoch: zero
        {1899, 12, 29, 6, 0, 0, 0},       // before it: the fraction taken away from a negative day
        {1400, 1, 1, 0, 0, 0, 0},         // the first day there is
        {1399, 12, 31, 23, 59, 59, 0},    // the day before it: none
        {9999, 12, 31, 23, 59, 59, 999999},
        {2024, 2, 29, 12, 0, 0, 0},       // a leap day
        {2023, 2, 29, 12, 0, 0, 0},       // not one: none
        {1900, 2, 29, 0, 0, 0, 0},        // a century without a leap day
        {2000, 2, 29, 0, 0, 0, 0},        // and one with it
        {2021, 4, 31, 0, 0, 0, 0},        // no 31st in April
        {2021, 13, 1, 0, 0, 0, 0},        // no 13th month
        {2021, 0, 1, 0, 0, 0, 0},
        {2021, 1, 0, 0, 0, 0, 0},
        {2023, 4, 5, 6, 7, 8, 250000},
    };
    for (const Case& c : cases) {
        const std::string text = writtenForm(c.year, c.month, c.day, c.hours, c.minutes, c.seconds, c.microseconds);
        SCOPED_TRACE(text);
        EXPECT_EQ(dateFromText(text),
                  calendarDate(c.year, c.month, c.day, c.hours, c.minutes, c.seconds, c.microseconds));
    }
    // Days, times and fractions over the whole range of years.
    std::mt19937 random(20261217);
    for (int i = 0; i < 200'000; ++i) {
        const int year = std::uniform_int_distribution(1398, 9999)(random);
        const int month = std::uniform_int_distribution(1, 12)(random);
        const int day = std::uniform_int_distribution(1, 31)(random);
        const int hours = std::uniform_int_distribution(0, 23)(random);
        const int minutes = std::uniform_int_distribution(0, 59)(random);
        const int seconds = std::uniform_int_distribution(0, 59)(random);
        const long microseconds = i % 3 == 0 ? 0 : std::uniform_int_distribution(0L, 999'999L)(random);
        const std::string text = writtenForm(year, month, day, hours, minutes, seconds, microseconds);
        ASSERT_EQ(dateFromText(text), calendarDate(year, month, day, hours, minutes, seconds, microseconds))
            << text;
    }
}

TEST(DateFromTextTest, OtherFormsAndTextThatIsNoDate) {
    EXPECT_EQ(dateFromText("2023-04-05"), calendarDate(2023, 4, 5, 0, 0, 0, 0));
    EXPECT_EQ(dateFromText("2023-04-05T06:07"), calendarDate(2023, 4, 5, 6, 7, 0, 0));
    EXPECT_EQ(dateFromText("2023-4-5 6:07:08.5"), calendarDate(2023, 4, 5, 6, 7, 8, 500000));
    for (const char* text : {"", "2023-04-05 24:00:00", "2023-04-05 06:60:00", "2023-04-05 06:07:60", "yesterday",
                             "2023-04-05 06:07:08 and more", "2023/04/05"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dateFromText(text), OleDateTime());
    }
}

} // namespace
