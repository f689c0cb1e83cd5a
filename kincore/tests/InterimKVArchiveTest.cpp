/*
 * Tests the path of a viscosity sample to the database and back: the filter turns its fields into
 * SQL with bound values, the archive stores a KVSample as a row, and retrieval rebuilds samples
 * from the rows the query selects. The filter tests look at the query alone, without a database.
 * The archive tests share one test database that is recreated before each of them, and mostly
 * compare sample names in the order returned. A last test covers the in-memory archive, which
 * ignores the filter's conditions.
 */
#include "kincore/InterimKVArchive.h"

#include "appcore/database/InterimSampleStore.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "kincore/KVDropCriteria.h"
#include "kincore/KVSample.h"
#include "kincore/MockKVArchive.h"
#include "kincore/StdKVSampleArchiveFilter.h"
#include "platform/database/tests/QueryPlan.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

namespace {

using namespace KV_COMMON;
namespace pt = boost::posix_time;
namespace db = platform::database;
using archivetest::TestHome;

// Flattens the bound values into texts so that a whole list can be compared at once. Doubles get a
// leading # and six decimals, so 39.98 becomes #39.980000 and cannot be mistaken for a value bound
// as text. Any other type shows up as ?. Narrow strings are widened byte by byte, which is enough
// for the ASCII texts used here.
std::vector<std::wstring> textValues(const db::BoundQuery& query) {
    std::vector<std::wstring> texts;
    for (const db::Value& value : query.values) {
        if (const auto* wide = std::get_if<std::wstring>(&value))
            texts.push_back(*wide);
        else if (const auto* narrow = std::get_if<std::string>(&value))
            texts.push_back(std::wstring(narrow->begin(), narrow->end()));
        else if (const auto* number = std::get_if<double>(&value))
            texts.push_back(L"#" + std::to_wstring(*number));
        else
            texts.push_back(L"?");
    }
    return texts;
}

// With both include flags off, the condition on Known Viscosity asks for -1000, a value no sample
// in these tests has. The time range is still bound with its widest limits, so the first two
// placeholders are present whatever else is set.
TEST(StdKVSampleArchiveFilterTest, DefaultSelectsNothingButTheTimeRangeIsBound) {
    const db::BoundQuery query = StdKVSampleArchiveFilter().query();
    EXPECT_EQ(query.sql, "SELECT * FROM Samples "
                         "WHERE (Samples.Timestamp >= ? AND Samples.Timestamp <= ?) "
                         "AND Samples.[Average Viscosity] <> 0 "
                         "AND Samples.[Known Viscosity] = -1000 "
                         "ORDER BY Samples.Timestamp");
    EXPECT_EQ(textValues(query), (std::vector<std::wstring>{L"1938-01-01 00:00:00", L"9999-12-31 00:00:00"}));
}

// The values must follow the placeholders in the SQL, not the order in which the fields are set
// here: tray and bulb are set first but bound after the instruments. Both temperature limits are
// exclusive. The bulb number arrives as the text 2, without the # of a double.
TEST(StdKVSampleArchiveFilterTest, EveryConditionInItsPlaceWithItsValue) {
    StdKVSampleArchiveFilter filter;
    filter.trays = {L"T123"};
    filter.bulbs = {2};
    filter.validOnly = true;
    filter.includeStandards = true;
    filter.minTemperature = 39.98;
    filter.maxTemperature = 40.02;
    // Quotes and SQL keywords must appear among the bound values and leave the statement text
    // unchanged. The same goes for the LIKE wildcards in the technician below, which are compared
    // with = and therefore need no escaping.
    filter.instruments = {L"A", L"B'); DROP TABLE Samples; --"};
    filter.technicians = {L"50%_\\"};
    filter.descriptions = {L"N10"};
    // A fraction is bound with three digits, while a whole second, like the default end time, is
    // bound without any.
    filter.startTime = pt::time_from_string("2012-03-05 14:07:09.250");
    const db::BoundQuery query = filter.query();
    EXPECT_EQ(query.sql,
              "SELECT * FROM Samples "
              "WHERE (Samples.Timestamp >= ? AND Samples.Timestamp <= ?) "
              "AND Samples.[Average Viscosity] <> 0 "
              "AND Samples.[Valid] <> 0 "
              "AND (Samples.[Average Temperature] > ?) "
              "AND (Samples.[Average Temperature] < ?) "
              "AND Samples.[Known Viscosity] > 0 "
              "AND (Samples.Instrument = ? OR Samples.Instrument = ?) "
              "AND (Samples.Tray = ?) "
              "AND (Samples.Technician = ?) "
              "AND (Samples.Description = ?) "
              "AND (Samples.[Bulb] = ?) "
              "ORDER BY Samples.Timestamp");
    EXPECT_EQ(textValues(query),
              (std::vector<std::wstring>{L"2012-03-05 14:07:09.250", L"9999-12-31 00:00:00", L"#39.980000",
                                         L"#40.020000", L"A", L"B'); DROP TABLE Samples; --", L"T123",
                                         L"50%_\\", L"N10", L"2"}));
}

// Known Viscosity tells the kinds of record apart: 0 marks a sample and a positive value a
// standard. The two flags therefore reduce to one comparison, with >= 0 when both kinds are
// wanted.
TEST(StdKVSampleArchiveFilterTest, IncludeFlagsChooseTheKnownViscosityCondition) {
    const struct {
        bool samples, standards;
        const char* condition;
    } cases[] = {{true, false, "AND Samples.[Known Viscosity] = 0 "},
                 {true, true, "AND Samples.[Known Viscosity] >= 0 "},
                 {false, true, "AND Samples.[Known Viscosity] > 0 "},
                 {false, false, "AND Samples.[Known Viscosity] = -1000 "}};
    for (const auto& c : cases) {
        StdKVSampleArchiveFilter filter;
        filter.includeSamples = c.samples;
        filter.includeStandards = c.standards;
        EXPECT_NE(filter.query().sql.find(c.condition), std::string::npos) << c.condition;
    }
}

// A valid sample of name and time, with three efflux times matched 0, 1, 2.
KVSample sample(const std::wstring& name, const std::string& time, double known = 0.0) {
    KVSample s;
    s.name(name);
    s.timeStamp(pt::time_from_string(time));
    s.instrumentID(L"S100");
    s.instrumentType(L"TLX62");
    s.tubeID(L"T7");
    s.technician(L"Vozu");
    // Tray and sample index count from 0 here but from 1 in the database row, so 0 and 13 are
    // stored as tray position 1 and cup 14.
    s.trayIndex(0);
    s.sampleIndex(13);
    s.bulbUsed(1);
    // The default of 0 makes this a sample; a positive value such as 10.23 makes it a standard.
    s.knownValue(known);
    s.averageTemperature(40.01);
    s.tubeConstantC(0.01);
    s.tubeConstantE(5.0);
    s.valid(true);
    s.methodName(L"BaseOils");
    s.comment(L"first");
    for (double t : {300.0, 300.5, 300.2})
        s.effluxTime(t);
    for (unsigned i : {0u, 1u, 2u})
        s.matchedEffluxIndex(i);
    return s;
}

// Uses an archive object of its own, so whatever comes back was read from the database and not
// kept in the object that stored it. A record of another type becomes a null pointer, which
// namesOf() reports by a placeholder name instead of crashing.
std::vector<std::shared_ptr<KVSample>> retrieve(const StdKVSampleArchiveFilter& filter) {
    ORVANTA_CMN::ArchiveDataList data;
    InterimKVArchive().retrieveData(data, filter);
    std::vector<std::shared_ptr<KVSample>> samples;
    for (const auto& record : data)
        samples.push_back(std::dynamic_pointer_cast<KVSample>(record));
    return samples;
}

std::vector<std::wstring> namesOf(const std::vector<std::shared_ptr<KVSample>>& samples) {
    std::vector<std::wstring> names;
    for (const auto& s : samples)
        names.push_back(s ? s->name() : L"<not a KVSample>");
    return names;
}

std::vector<unsigned> matchedOf(const KVSample& s) {
    std::vector<unsigned> indices;
    s.matchedEffluxIndices(indices);
    return indices;
}

// Recreating the database before each test keeps rows of one test out of the next. m_all selects
// samples and standards alike (Known Viscosity >= 0), but rows with an average viscosity of 0 stay
// excluded until includeZeroResults is set.
class InterimKVArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_all.includeSamples = true;
        m_all.includeStandards = true;
    }
    InterimKVArchive m_archive;
    StdKVSampleArchiveFilter m_all;
};

// Looks at the stored row first and the rebuilt sample second, so that two conversion errors which
// cancel each other out, such as in the 0-based and 1-based positions, would still be noticed.
TEST_F(InterimKVArchiveTest, SampleComesBackFieldByField) {
    KVSample stored = sample(L"Oil 1", "2012-03-05 14:07:09");
    KVDropCriteria criteria;
    criteria.usePercentDiff(true);
    criteria.maxPercentDiff(0.35);
    criteria.useTime(false);
    // A limit whose test is switched off does not survive storing: the time limit of 0.7 comes
    // back as 0.0, while the percent limit in use keeps its 0.35.
    criteria.maxTime(0.7);
    stored.dropCriteria(criteria);
    m_archive.storeData(stored);

    std::vector<std::shared_ptr<APPCORE::InterimSample>> rows;
    InterimRetrieveSamples(rows, m_all.query());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->trayPosition, 1);
    EXPECT_EQ(rows[0]->cup, 14);
    EXPECT_DOUBLE_EQ(rows[0]->averageViscosity, stored.result());

    const auto read = retrieve(m_all);
    ASSERT_EQ(read.size(), 1u);
    const KVSample& back = *read[0];
    EXPECT_EQ(back.name(), L"Oil 1");
    EXPECT_EQ(back.technician(), L"Vozu");
    EXPECT_EQ(back.instrumentType(), L"TLX62");
    EXPECT_EQ(back.instrumentID(), L"S100");
    EXPECT_EQ(back.tubeID(), L"T7");
    EXPECT_EQ(back.trayIndex(), 0);
    EXPECT_EQ(back.sampleIndex(), 13);
    EXPECT_EQ(back.bulbUsed(), 1);
    EXPECT_DOUBLE_EQ(back.averageTemperature(), 40.01);
    EXPECT_DOUBLE_EQ(back.tubeConstantC(), 0.01);
    EXPECT_DOUBLE_EQ(back.tubeConstantE(), 5.0);
    EXPECT_TRUE(back.valid());
    EXPECT_EQ(back.methodName(), L"BaseOils");
    EXPECT_EQ(back.comment(), L"first");
    EXPECT_EQ(back.timeStamp(), stored.timeStamp());
    std::vector<double> times;
    back.effluxTimes(times);
    // A row holds 20 efflux times and reading returns them all, so three stored times come back as
    // a list of 20.
    EXPECT_EQ(times.size(), 20u);
    EXPECT_EQ(matchedOf(back), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(back.averageEffluxTime(), stored.averageEffluxTime());
    EXPECT_DOUBLE_EQ(back.result(), stored.result());

    // The highest number of determinations and the mode are not restored from what was stored; the
    // sample read back carries the values of a default criteria object.
    const KVDropCriteria defaults;
    EXPECT_TRUE(back.dropCriteria().usePercentDiff());
    EXPECT_DOUBLE_EQ(back.dropCriteria().maxPercentDiff(), 0.35);
    EXPECT_FALSE(back.dropCriteria().useTime());
    EXPECT_DOUBLE_EQ(back.dropCriteria().maxTime(), 0.0);
    EXPECT_EQ(back.dropCriteria().maxDeterminations(), defaults.maxDeterminations());
    EXPECT_EQ(back.dropCriteria().mode(), defaults.mode());
}

// A row keeps the first 20 efflux times and the first four matched indices. Of 25 times the last
// five are lost, and of the indices 1 to 5 the 5 is lost. A sample without a matched set reads
// back with index 0 as its set.
TEST_F(InterimKVArchiveTest, EffluxTimesAndMatchedIndicesWithinTheStoredLimits) {
    const struct {
        const wchar_t* name;
        unsigned times;
        std::vector<unsigned> matched;
        std::vector<unsigned> expected;
    } cases[] = {{L"a 25 times", 25, {0, 1}, {0, 1}},
                 {L"b late pair", 4, {2, 3}, {2, 3}},
                 {L"c no set", 4, {}, {0}},
                 {L"d five matched", 6, {1, 2, 3, 4, 5}, {1, 2, 3, 4}}};
    int second = 0;
    for (const auto& c : cases) {
        // The counter supplies the last digit of the seconds, so the samples come back in table
        // order and read[i] belongs to cases[i]. One digit is enough for at most ten cases.
        KVSample s = sample(c.name, "2013-01-01 00:00:0" + std::to_string(second++));
        // Clearing has to remove the matched indices 0, 1, 2 set by sample() together with the
        // times, as the case without a set expects {0} and not {0, 1, 2}.
        s.clearEffluxTimes();
        for (unsigned i = 0; i < c.times; ++i)
            s.effluxTime(300.0 + i);
        for (unsigned i : c.matched)
            s.matchedEffluxIndex(i);
        m_archive.storeData(s);
    }
    const auto read = retrieve(m_all);
    ASSERT_EQ(namesOf(read),
              (std::vector<std::wstring>{L"a 25 times", L"b late pair", L"c no set", L"d five matched"}));
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::vector<double> times;
        read[i]->effluxTimes(times);
        ASSERT_EQ(times.size(), 20u);
        EXPECT_DOUBLE_EQ(times[0], 300.0);
        // Time i is 300 + i, so slot 19 holds 319 if at least 20 times were given; slots that were
        // never filled read as 0.
        EXPECT_DOUBLE_EQ(times[19], cases[i].times >= 20 ? 319.0 : 0.0);
        EXPECT_EQ(matchedOf(*read[i]), cases[i].expected);
    }
    EXPECT_DOUBLE_EQ(read[2]->averageEffluxTime(), 300.0); // no set: the first time alone
}

// Descriptions are compared whole and without regard to case: O'BRIEN 50X finds O'Brien 50x. The
// characters % and _ stand for themselves, so 50_ does not find 50x or 50%, and a lone % finds
// nothing.
TEST_F(InterimKVArchiveTest, TextValuesSelectExactlyThemselves) {
    for (const wchar_t* name : {L"O'Brien 50%", L"O'Brien 50x", L"O'Brien 500%", L"o'brien 50_", L"50%"})
        m_archive.storeData(sample(name, "2012-03-05 14:07:09"));

    const struct {
        std::wstring value;
        std::vector<std::wstring> expected;
    } cases[] = {{L"O'Brien 50%", {L"O'Brien 50%"}},
                 {L"o'brien 50_", {L"o'brien 50_"}},
                 {L"O'BRIEN 50X", {L"O'Brien 50x"}},
                 {L"%", {}},
                 {L"O'Brien%", {}},
                 {L"'; DELETE FROM Samples; --", {}}};
    for (const auto& c : cases) {
        StdKVSampleArchiveFilter filter = m_all;
        filter.descriptions = {c.value};
        EXPECT_EQ(namesOf(retrieve(filter)), c.expected) << std::string(c.value.begin(), c.value.end());
    }
    // All five rows must still be there after the value that contains a DELETE statement was used
    // as a filter.
    EXPECT_EQ(retrieve(m_all).size(), 5u);

    // Values within one list are alternatives, while the lists for description, bulb and
    // instrument must all hold. The rows share one timestamp, so the expected order is that of
    // storing and not that of the description list.
    StdKVSampleArchiveFilter two = m_all;
    two.descriptions = {L"50%", L"O'Brien 500%"};
    two.bulbs = {1};
    two.instruments = {L"S100"};
    EXPECT_EQ(namesOf(retrieve(two)), (std::vector<std::wstring>{L"O'Brien 500%", L"50%"}));
}

// Compares SQLite's description of the query plan, so the test depends on the index name and on
// the instrument condition staying an equality. The plan is printed when the text is not found.
TEST_F(InterimKVArchiveTest, InstrumentsAreServedByTheInstrumentIndex) {
    // A LIKE on the instrument made SQLite read every row of the time range.
    StdKVSampleArchiveFilter filter = m_all;
    filter.instruments = {L"S100", L"S200"};
    db::Connection connection = TestHome::instance().open();
    EXPECT_NE(db::testing::queryPlan(connection, filter.query()).find("USING INDEX SamplesByInstrument (Instrument=?"),
              std::string::npos)
        << db::testing::queryPlan(connection, filter.query());
}

// The samples are stored out of time order, so the expected names also show that the query sorts.
// Those exactly on either bound are included, and those one second outside are not.
TEST_F(InterimKVArchiveTest, DateRangeIsInclusiveAndResultsComeOldestFirst) {
    m_archive.storeData(sample(L"march 6", "2012-03-06 08:00:00"));
    m_archive.storeData(sample(L"march 5 start", "2012-03-05 14:07:09"));
    m_archive.storeData(sample(L"march 5 before", "2012-03-05 14:07:08"));
    m_archive.storeData(sample(L"march 7 end", "2012-03-07 00:00:00"));
    m_archive.storeData(sample(L"march 7 after", "2012-03-07 00:00:01"));

    StdKVSampleArchiveFilter range = m_all;
    range.startTime = pt::time_from_string("2012-03-05 14:07:09");
    range.endTime = pt::time_from_string("2012-03-07 00:00:00");
    EXPECT_EQ(namesOf(retrieve(range)),
              (std::vector<std::wstring>{L"march 5 start", L"march 6", L"march 7 end"}));

    // Half a second after the 14:07:08 sample, so that one drops out and the sample at 14:07:09
    // becomes the first.
    range.startTime = pt::time_from_string("2012-03-05 14:07:08.500");
    EXPECT_EQ(retrieve(range).front()->name(), L"march 5 start");
}

// The range compares the stored texts; it must select what comparing the instants selects, down to
// fractions of a second on either side of a bound.
TEST_F(InterimKVArchiveTest, DateRangeSelectsWhatComparingInstantsSelects) {
    // Whole seconds are stored without a fraction, so the texts differ in length. Comparison still
    // works because a text sorts before any longer text that begins with it: 14:07:09 comes before
    // 14:07:09.001. The description repeats the time, which makes a mismatch readable.
    const char* stored[] = {"2012-03-05 14:07:08.999", "2012-03-05 14:07:09", "2012-03-05 14:07:09.001",
                            "2012-03-05 14:07:09.250", "2012-03-05 14:07:09.999", "2012-03-05 14:07:10"};
    for (const char* time : stored)
        m_archive.storeData(sample(std::wstring(time, time + std::strlen(time)), time));
    // Several bounds are finer than the stored milliseconds and lie just beside a stored time or
    // on either side of half a millisecond, where cutting off and rounding the bound give
    // different results. With .999700 rounding even carries into the next second.
    const char* bounds[] = {"2012-03-05 14:07:09",        "2012-03-05 14:07:09.000400", "2012-03-05 14:07:09.000600",
                            "2012-03-05 14:07:09.25",     "2012-03-05 14:07:09.250300", "2012-03-05 14:07:09.249800",
                            "2012-03-05 14:07:09.999700", "2012-03-05 14:07:10"};
    const auto descriptions = [](const db::BoundQuery& query) {
        std::vector<std::shared_ptr<APPCORE::InterimSample>> rows;
        InterimRetrieveSamples(rows, query);
        std::vector<std::wstring> texts;
        for (const auto& row : rows)
            texts.push_back(row->description);
        return texts;
    };
    // The ISO form has a T after the ten characters of the date; a space takes its place to match
    // the form of the stored texts.
    const auto isoText = [](const char* time) {
        std::string text = pt::to_iso_extended_string(pt::time_from_string(time));
        text[10] = ' ';
        return text;
    };
    // Runs all 64 pairs of bounds, including those where the start lies after the end and both
    // queries must return nothing.
    for (const char* start : bounds) {
        for (const char* end : bounds) {
            SCOPED_TRACE(std::string(start) + " to " + end);
            StdKVSampleArchiveFilter range = m_all;
            range.startTime = pt::time_from_string(start);
            range.endTime = pt::time_from_string(end);
            // The reference query converts both sides to numbers, so it does not depend on how the
            // texts sort. It leaves out the other conditions of the filter, which is fair because
            // every sample stored here satisfies them.
            const db::BoundQuery instants{"SELECT * FROM Samples WHERE julianday(Timestamp) >= julianday(?) "
                                          "AND julianday(Timestamp) <= julianday(?) ORDER BY Timestamp",
                                          {isoText(start), isoText(end)}};
            EXPECT_EQ(descriptions(range.query()), descriptions(instants));
        }
    }
}

// A sample without efflux times has a result of 0 and is hidden until includeZeroResults is set,
// independently of the valid flag. The filter object is reused, so each step keeps the settings of
// the steps before it.
TEST_F(InterimKVArchiveTest, SamplesStandardsFailedAndInvalidAreSelectedByTheFlags) {
    m_archive.storeData(sample(L"sample", "2012-01-01 00:00:01"));
    m_archive.storeData(sample(L"standard", "2012-01-01 00:00:02", 10.23));
    KVSample failed = sample(L"failed", "2012-01-01 00:00:03");
    failed.clearEffluxTimes();
    m_archive.storeData(failed);
    KVSample invalid = sample(L"invalid", "2012-01-01 00:00:04");
    invalid.valid(false);
    m_archive.storeData(invalid);
    m_archive.storeData(sample(L"warm", "2012-01-01 00:00:05"));

    StdKVSampleArchiveFilter filter;
    filter.includeSamples = true;
    EXPECT_EQ(namesOf(retrieve(filter)), (std::vector<std::wstring>{L"sample", L"invalid", L"warm"}));
    filter.validOnly = true;
    filter.includeZeroResults = true;
    EXPECT_EQ(namesOf(retrieve(filter)), (std::vector<std::wstring>{L"sample", L"failed", L"warm"}));
    // validOnly and includeZeroResults are still set, yet the failed sample is gone because its
    // known value of 0 makes it a sample and not a standard.
    filter.includeSamples = false;
    filter.includeStandards = true;
    EXPECT_EQ(namesOf(retrieve(filter)), (std::vector<std::wstring>{L"standard"}));
    filter.includeSamples = true;
    filter.minTemperature = 40.0;
    filter.maxTemperature = 40.02;
    // Sample, standard, failed and warm remain, all at 40.01; the invalid one is removed by
    // validOnly.
    EXPECT_EQ(retrieve(filter).size(), 4u);
    // The upper limit is exclusive, so a limit equal to the stored temperature of 40.01 selects
    // nothing.
    filter.maxTemperature = 40.01;
    EXPECT_TRUE(retrieve(filter).empty());
}

// The type of the filter or record has to be checked before the list or the database is touched:
// the list passed in keeps its one entry after the exception. deleteData() leaves the row in
// place, so the count stays at 1.
TEST_F(InterimKVArchiveTest, WrongTypesAreRefusedBeforeAnythingChanges) {
    m_archive.storeData(sample(L"kept", "2012-01-01 00:00:01"));
    ORVANTA_CMN::ArchiveDataList data{std::make_shared<KVSample>()};
    EXPECT_THROW(m_archive.retrieveData(data, ORVANTA_CMN::ArchiveFilterBase()), std::bad_cast);
    EXPECT_EQ(data.size(), 1u);
    EXPECT_THROW(m_archive.storeData(ORVANTA_CMN::ArchiveDataBase()), std::bad_cast);
    m_archive.deleteData(L"kept");
    EXPECT_EQ(retrieve(m_all).size(), 1u);
    EXPECT_EQ(m_archive.getType(), L"KVArchive");
}

// The second store of b replaces the first, and the later change to the local object must not
// reach the archive, which shows that it keeps copies. Retrieval appends to the list: one entry
// already there plus a and b makes three. The default filter would select nothing in the database
// archive, but here both records come back.
TEST(MockKVArchiveTest, KeepsOneCopyPerNameInNameOrder) {
    MockKVArchive archive;
    KVSample b = sample(L"b", "2012-01-01 00:00:01");
    archive.storeData(b);
    archive.storeData(sample(L"a", "2012-01-01 00:00:02"));
    b.comment(L"second");
    archive.storeData(b);
    b.comment(L"changed after storing");

    ORVANTA_CMN::ArchiveDataList data{std::make_shared<KVSample>()};
    archive.retrieveData(data, StdKVSampleArchiveFilter());
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<KVSample>(*std::next(data.begin()))->name(), L"a");
    EXPECT_EQ(std::dynamic_pointer_cast<KVSample>(data.back())->comment(), L"second");
    EXPECT_THROW(archive.storeData(ORVANTA_CMN::ArchiveDataBase()), std::bad_cast);
}

} // namespace
