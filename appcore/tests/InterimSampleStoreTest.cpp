/*
 * Checks that samples survive the way into the Samples table and back, and that failures on that
 * way are reported instead of thrown. The tests write with InterimStoreSample and read with
 * InterimRetrieveSamples, and open a connection of their own where the raw row matters or has to
 * be prepared. They share one test database, which the fixture recreates before each test, so the
 * row counts expected here hold only from that empty start.
 */
#include "appcore/database/InterimSampleStore.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

namespace {

using archivetest::TestHome;
namespace db = platform::database;
namespace pt = boost::posix_time;

using Samples = std::vector<std::shared_ptr<APPCORE::InterimSample>>;

APPCORE::InterimSample filledSample() {
    APPCORE::InterimSample s;
    // The quotes of both kinds, here and in the technician's name, would break a statement pieced
    // together from text.
    s.description = L"Run 'A' \"1\"";
    s.technician = L"O'Brien";
    s.instrumentType = L"KV";
    s.instrument = L"Bath";
    s.tray = L"T1";
    // Above 127 but below 256, so it comes back unchanged only if the low eight bits are read as
    // unsigned.
    s.trayPosition = 250;
    s.cup = 12;
    s.bulb = 2;
    s.knownViscosity = 1;
    s.averageDatum = 2;
    s.averageTemperature = 40;
    s.density = 0.8;
    s.pressure = 1000;
    s.averageViscosity = 3.5;
    s.valid = 0;
    // The constants run from 0 to 28.5 and the data from 0 to -19, so no two entries of an array
    // are equal and a shifted or swapped column shows.
    for (int i = 0; i < 20; ++i) {
        s.constants[std::size_t(i)] = i * 1.5;
        s.data[std::size_t(i)] = -i;
    }
    s.spareString1 = L"one";
    s.spareString2 = L"two";
    s.timestamp = pt::time_from_string("2024-02-29 23:59:58");
    return s;
}

// Starts from an empty vector, so it cannot show whether old output is cleared; the tests for that
// call InterimRetrieveSamples directly.
Samples retrieve(db::BoundQuery query) {
    Samples out;
    InterimRetrieveSamples(out, std::move(query));
    return out;
}

class InterimSampleStoreTest : public ::testing::Test {
protected:
    void SetUp() override { TestHome::instance().recreateDatabase(); }
};

TEST_F(InterimSampleStoreTest, StoresNewRowsAndReadsThemBack) {
    const APPCORE::InterimSample sample = filledSample();
    const APPCORE::InterimStored first = InterimStoreSample(sample);
    const APPCORE::InterimStored second = InterimStoreSample(sample); // a second row with its own GUID

    auto connection = TestHome::instance().open();
    EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(DISTINCT s_GUID) FROM Samples"), 2);
    // Each store tells what became of its row, and which row it is.
    for (const APPCORE::InterimStored& stored : {first, second}) {
        EXPECT_EQ(stored.answer, SampleArchive::kStored);
        db::Statement row(connection, "SELECT COUNT(*) FROM Samples WHERE s_GUID = ?");
        row.bindText(1, stored.sample.toString());
        ASSERT_TRUE(row.step());
        EXPECT_EQ(row.columnInt64(0), 1) << platform::format::wideToUtf8(stored.sample.toString());
    }

    const Samples read = retrieve({"SELECT * FROM Samples WHERE Technician = ?", {std::wstring(L"O'Brien")}});
    // Has to be an ASSERT, because read[0] below would be out of range on an empty result.
    ASSERT_EQ(read.size(), 2u);
    const APPCORE::InterimSample& r = *read[0];
    EXPECT_EQ(r.description, sample.description);
    EXPECT_EQ(r.technician, sample.technician);
    EXPECT_EQ(r.instrumentType, sample.instrumentType);
    EXPECT_EQ(r.instrument, sample.instrument);
    EXPECT_EQ(r.tray, sample.tray);
    EXPECT_EQ(r.trayPosition, sample.trayPosition);
    EXPECT_EQ(r.cup, sample.cup);
    EXPECT_EQ(r.bulb, sample.bulb);
    EXPECT_EQ(r.knownViscosity, sample.knownViscosity);
    EXPECT_EQ(r.averageDatum, sample.averageDatum);
    EXPECT_EQ(r.averageTemperature, sample.averageTemperature);
    // Compared exactly, so 0.8 must come back without any rounding on the way.
    EXPECT_EQ(r.density, sample.density);
    EXPECT_EQ(r.pressure, sample.pressure);
    EXPECT_EQ(r.averageViscosity, sample.averageViscosity);
    EXPECT_EQ(r.valid, sample.valid);
    EXPECT_EQ(r.constants, sample.constants);
    EXPECT_EQ(r.data, sample.data);
    EXPECT_EQ(r.spareString1, sample.spareString1);
    EXPECT_EQ(r.spareString2, sample.spareString2);
    EXPECT_EQ(r.timestamp, sample.timestamp);
}

TEST_F(InterimSampleStoreTest, TimeStampsAreStoredAsTheirTime) {
    const struct {
        const char* name;
        pt::ptime in;
        const char* stored;
        pt::ptime out;
    } cases[] = {
        {"whole seconds", pt::time_from_string("2023-01-02 03:04:05"), "2023-01-02 03:04:05",
         pt::time_from_string("2023-01-02 03:04:05")},
        {"fraction kept to the millisecond, read back whole", pt::time_from_string("2023-01-02 03:04:05.123456"),
         "2023-01-02 03:04:05.123", pt::time_from_string("2023-01-02 03:04:05")},
        {"not a date-time gives the empty date", pt::ptime(pt::not_a_date_time), "1899-12-30 00:00:00",
         pt::time_from_string("1899-12-30 00:00:00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture clears only once per test; without this the second case would find the first
        // case's row too.
        TestHome::instance().recreateDatabase();
        APPCORE::InterimSample sample;
        sample.timestamp = c.in;
        InterimStoreSample(sample);
        auto connection = TestHome::instance().open();
        db::Statement stored(connection, "SELECT Timestamp FROM Samples");
        ASSERT_TRUE(stored.step());
        // Reads the stored text directly, which tells the two cuts apart: .123456 is stored as
        // .123, and the fraction is dropped only on reading.
        EXPECT_EQ(stored.columnText(0), c.stored);
        const Samples read = retrieve({"SELECT * FROM Samples", {}});
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->timestamp, c.out);
    }
}

TEST_F(InterimSampleStoreTest, SmallNumbersAreCutToTheirLowBits) {
    {
        auto connection = TestHome::instance().open();
        // Written by plain SQL to get values beyond eight bits into the table: 300 is 256 + 44 and
        // reads as 44, 256 reads as 0, and 513 is 2 * 256 + 1 and reads as 1.
        connection.execute("INSERT INTO Samples (s_GUID, \"Tray Position\", Cup, Bulb) VALUES ('g', 300, 256, 513)");
    }
    const Samples read = retrieve({"SELECT * FROM Samples", {}});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->trayPosition, 44);
    EXPECT_EQ(read[0]->cup, 0);
    EXPECT_EQ(read[0]->bulb, 1);
}

TEST_F(InterimSampleStoreTest, NoMatchEmptiesTheOutput) {
    InterimStoreSample(filledSample());
    // Begins with one element, so an empty vector afterwards proves that the call cleared it. The
    // stored cup is 12, so 99 matches nothing.
    Samples out = {std::make_shared<APPCORE::InterimSample>()};
    InterimRetrieveSamples(out, {"SELECT * FROM Samples WHERE Cup = ?", {std::int64_t{99}}});
    EXPECT_TRUE(out.empty());
}

TEST_F(InterimSampleStoreTest, FailuresAreReportedNotThrown) {
    // Must exist before the first failing call, as it gathers the reports compared at the end.
    archivetest::ReportedErrors reported;
    Samples out = {std::make_shared<APPCORE::InterimSample>()};
    // A statement that is no query counts as a failed retrieval: the output is emptied and a
    // reason reported.
    InterimRetrieveSamples(out, {"DELETE FROM Samples", {}});
    EXPECT_TRUE(out.empty());

    // A row the table refuses itself; a result the database cannot take for now would wait.
    TestHome::instance().open().execute(
        "CREATE TRIGGER Refuse BEFORE INSERT ON Samples BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(InterimStoreSample(filledSample()).answer, 0);
    // Comes last because the trigger above needs the database to exist.
    TestHome::instance().removeDatabase();
    InterimRetrieveSamples(out, {"SELECT * FROM Samples", {}});
    EXPECT_TRUE(out.empty());

    const auto text = [](unsigned id) { return platform::resources::loadString("appcore", id); };
    // The reasons are expected in call order: 249 for the DELETE, 251 for the refused row, 250 for
    // the removed database.
    EXPECT_EQ(reported.reasons(), (std::vector<std::wstring>{text(249), text(251), text(250)}));
}

} // namespace
