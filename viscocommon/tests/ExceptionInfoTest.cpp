/*
 * Pins down what a new ExceptionInfo holds, that a copy is complete and independent of its source,
 * and how its OleDateTime stamp converts to and from Boost times that have no counterpart.
 */
#include "viscocommon/ExceptionInfo.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(ExceptionInfoTest, DefaultRecordIsEmptyAndStampedNow) {
    // The clock counts whole seconds, so a second of slack on either side keeps the bounds valid
    // when the second changes during construction.
    const boost::posix_time::ptime before =
        boost::posix_time::second_clock::local_time() - boost::posix_time::seconds(1);
    const ExceptionInfo info;
    const boost::posix_time::ptime after =
        boost::posix_time::second_clock::local_time() + boost::posix_time::seconds(1);

    EXPECT_EQ(info.source, nullptr);
    EXPECT_TRUE(info.reason.empty() && info.instrumentType.empty() && info.instrument.empty() &&
                info.tubeID.empty() && info.sampleID.empty() && info.technician.empty());
    // The OR of the five numbers is 0 only if each of them is 0.
    EXPECT_EQ(info.level | info.tray | info.sample | info.bulb | info.auxiliary, 0);
    EXPECT_FALSE(info.archived);

    ASSERT_TRUE(info.timestamp.isValid());
    const auto stamp = info.timestamp.toPtime();
    ASSERT_TRUE(stamp);
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, after);
    EXPECT_EQ(stamp->time_of_day().fractional_seconds(), 0); // whole seconds
}

TEST(ExceptionInfoTest, CopyKeepsEveryFieldAndAnInvalidStamp) {
    ExceptionInfo info;
    info.reason = L"r";
    info.level = 1;
    // A non-zero number with the invalid status: the copy has to carry such a stamp over as it is,
    // not reset it.
    info.timestamp = OleDateTime(123.5, OleDateTime::Status::invalid);
    info.instrumentType = L"t";
    info.instrument = L"i";
    info.tray = 2;
    info.tubeID = L"tube";
    info.sample = 3;
    info.bulb = 4;
    info.sampleID = L"s";
    info.technician = L"tech";
    info.auxiliary = 5;
    info.archived = true;

    const ExceptionInfo copy(info);
    // Changing the source after the copy shows that the two do not share the text.
    info.reason = L"changed";
    EXPECT_EQ(copy.reason, L"r");
    EXPECT_EQ(copy.timestamp, OleDateTime(123.5, OleDateTime::Status::invalid));
    EXPECT_EQ(copy.instrumentType + copy.instrument + copy.tubeID + copy.sampleID + copy.technician,
              L"titubestech");
    // The five numbers are 1 to 5, so a single one left at 0 brings the sum below 15.
    EXPECT_EQ(copy.level + copy.tray + copy.sample + copy.bulb + copy.auxiliary, 15);
    EXPECT_TRUE(copy.archived);
}

TEST(ExceptionInfoTest, OleDateOfSpecialTimesIsInvalidZero) {
    for (const auto special : {boost::posix_time::ptime(boost::posix_time::not_a_date_time),
                               boost::posix_time::ptime(boost::posix_time::pos_infin)}) {
        const OleDateTime date = OleDateTime::fromPtime(special);
        EXPECT_FALSE(date.isValid());
        EXPECT_EQ(date.value(), 0.0);
    }
    // OLE dates count days, and 1e9 days is millions of years, far past the year 9999 where ptime
    // ends, so the conversion yields no value.
    EXPECT_FALSE(OleDateTime(1e9).toPtime());
}

} // namespace
