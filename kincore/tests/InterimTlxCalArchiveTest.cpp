/*
 * Tests how a tube calibration is written as one text in the state storage and read back. The
 * filter supplies the identity from which the storage name is built, and the record adds header
 * values, tube constants and runs. Storing first reads what is already there and merges the runs
 * by bulb, so several tests store twice and then inspect the result. Others put hand-written texts
 * straight into the storage to check older names, other date forms and damaged content. The
 * database is recreated before each test.
 */
#include "kincore/InterimTlxCalArchive.h"

#include "appcore/database/IStateStorage.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "kincore/TlxCalArchiveData.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "utilities/HVXException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <typeinfo>

namespace {

using namespace KV_COMMON;
namespace pt = boost::posix_time;
using archivetest::TestHome;

// Fills both ways of naming a calibration. Instrument, tube and temperature give S100-T7:40.00,
// while group and address give the older G1:0-T7:40.00. The bulb index keeps its default, which
// stands for no particular bulb.
TlxCalDataArchiveFilter identity(const std::wstring& instrument = L"S100", const std::wstring& tube = L"T7",
                                 double temperature = 40.0) {
    TlxCalDataArchiveFilter filter;
    filter.instrumentType = L"TLX62";
    filter.instrumentID = instrument;
    filter.tubeID = tube;
    filter.groupName = L"G1";
    filter.address = L'0';
    filter.temperature = temperature;
    filter.tubeIndex = 0;
    return filter;
}

TlxCalSampleData run(std::uint8_t bulb, const std::wstring& name) {
    TlxCalSampleData sample;
    sample.timeStamp = pt::time_from_string("2012-03-05 14:00:00");
    sample.sampleName = name;
    sample.knownKV = 10.23;
    sample.calculatedKV = 10.26;
    sample.averageEfflux = 102.34;
    sample.effluxPercentDiff = 0.1;
    // Agrees with the values above: (10.26 - 10.23) / 10.23 = 0.293 %.
    sample.kvPercentDiff = 0.293;
    sample.temperature = 40.01;
    sample.bulbIndex = bulb;
    return sample;
}

// The calibration of the worked example: S100, tube T7, 40 °C, one run of bulb 1.
TlxCalArchiveData example() {
    TlxCalArchiveData record(identity());
    record.calibrationDate = pt::time_from_string("2012-03-05 14:07:09");
    record.calibratedBy = L"Vozu";
    record.bathTemperature = 40.0;
    record.tubeConstants = {{0.01, 5.0}, {0.03, 10.0}};
    record.samples = {run(1, L"N10")};
    return record;
}

std::wstring storedText(const std::wstring& name) {
    std::wstring text;
    APPCORE::GetStateStorage()->retrieveState(name, L"TLXCAL", text);
    return text;
}

// Reading throws when the name does not exist, and just that case counts as false. Other errors
// are passed on, because a database failure would otherwise look like a deleted calibration.
bool stateExists(const std::wstring& name) {
    try {
        storedText(name);
        return true;
    } catch (const HVXCMN::HVXArchiveException& e) {
        if (!APPCORE::isStateNotFound(e))
            throw;
        return false;
    }
}

// Returns null when there is no record, so callers assert on the pointer before using it. The
// count is checked with EXPECT because the ASSERT macros of GoogleTest cannot be used in a
// function that returns a value.
std::shared_ptr<TlxCalArchiveData> retrieve(const InterimTlxCalArchive& archive,
                                            const TlxCalDataArchiveFilter& filter) {
    ORVANTA_CMN::ArchiveDataList data;
    archive.retrieveData(data, filter);
    if (data.empty())
        return nullptr;
    EXPECT_EQ(data.size(), 1u);
    return std::dynamic_pointer_cast<TlxCalArchiveData>(data.back());
}

std::vector<std::wstring> sampleNames(const TlxCalArchiveData& record) {
    std::vector<std::wstring> names;
    for (const TlxCalSampleData& sample : record.samples)
        names.push_back(sample.sampleName);
    return names;
}

class InterimTlxCalArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { TestHome::instance().recreateDatabase(); }
    InterimTlxCalArchive m_archive;
};

TEST_F(InterimTlxCalArchiveTest, WorkedExampleIsStoredByteForByteAndReadBack) {
    m_archive.storeData(example());

    // The first four lines are the date, the operator, the bath temperature and the spare time,
    // which is empty here. Line five holds the tube constants as C and E in turn, and each run
    // follows on a line of its own. The character 0x11 ends every field, the last one included.
    // The literals are split after it because a hex escape takes in all hex digits that follow:
    // \x11 directly before 5.00000 would be read as \x115.
    const std::wstring expected = L"2012-Mar-05 14:07:09\n"
                                  L"Vozu\n"
                                  L"40.000\n"
                                  L"\n"
                                  L"0.01000\x11"
                                  L"5.00000\x11"
                                  L"0.03000\x11"
                                  L"10.00000\x11\n"
                                  L"0\x11"
                                  L"1\x11"
                                  L"2012-Mar-05 14:00:00\x11"
                                  L"N10\x11"
                                  L"10.23\x11"
                                  L"10.26\x11"
                                  L"102.34\x11"
                                  L"40.010\x11"
                                  L"0.293\x11"
                                  L"0.100\x11\n";
    // The name is made of instrument, tube, temperature with two decimals, and the model followed
    // by CAL.
    EXPECT_EQ(storedText(L"S100-T7:40.00.TLX62CAL"), expected);

    const auto read = retrieve(m_archive, identity());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->calibrationDate, pt::time_from_string("2012-03-05 14:07:09"));
    EXPECT_EQ(read->calibratedBy, L"Vozu");
    EXPECT_DOUBLE_EQ(read->bathTemperature, 40.0);
    // The empty fourth line must read back as no date and not as an error.
    EXPECT_TRUE(read->spareTime.is_not_a_date_time());
    ASSERT_EQ(read->tubeConstants.size(), 2u);
    EXPECT_DOUBLE_EQ(read->tubeConstants[1].C, 0.03);
    EXPECT_DOUBLE_EQ(read->tubeConstants[1].E, 10.0);
    ASSERT_EQ(read->samples.size(), 1u);
    const TlxCalSampleData& sample = read->samples[0];
    EXPECT_EQ(sample.bulbIndex, 1);
    EXPECT_EQ(sample.timeStamp, pt::time_from_string("2012-03-05 14:00:00"));
    EXPECT_EQ(sample.sampleName, L"N10");
    EXPECT_DOUBLE_EQ(sample.knownKV, 10.23);
    EXPECT_DOUBLE_EQ(sample.calculatedKV, 10.26);
    EXPECT_DOUBLE_EQ(sample.averageEfflux, 102.34);
    EXPECT_DOUBLE_EQ(sample.temperature, 40.01);
    EXPECT_DOUBLE_EQ(sample.kvPercentDiff, 0.293);
    EXPECT_DOUBLE_EQ(sample.effluxPercentDiff, 0.1);
    EXPECT_EQ(read->identity().instrumentID, L"S100");
}

// A record stored for bulb 1 removes the stored runs of that bulb, A1 and B1. The remaining runs
// keep their order and the new ones are appended, which gives A0, A2, B0, C1, D1.
TEST_F(InterimTlxCalArchiveTest, StoringOneBulbReplacesItsRunsAndKeepsTheOthers) {
    TlxCalArchiveData first = example();
    first.samples = {run(0, L"A0"), run(1, L"A1"), run(2, L"A2"), run(0, L"B0"), run(1, L"B1")};
    m_archive.storeData(first); // bulb 255: every run is new

    TlxCalDataArchiveFilter bulb1 = identity();
    bulb1.bulbIndex = 1;
    TlxCalArchiveData second(bulb1);
    second.calibratedBy = L"Ilse";
    second.samples = {run(1, L"C1"), run(1, L"D1")};
    m_archive.storeData(second);

    const auto read = retrieve(m_archive, identity());
    ASSERT_TRUE(read);
    EXPECT_EQ(sampleNames(*read), (std::vector<std::wstring>{L"A0", L"A2", L"B0", L"C1", L"D1"}));
    EXPECT_EQ(read->calibratedBy, L"Ilse"); // the header comes from the new record alone
    EXPECT_TRUE(read->tubeConstants.empty());
}

// A calibration is looked up under its current name and also under the older one made of group and
// address. The next store merges the old runs, writes the result under the current name and
// removes the old entry, so one calibration does not exist twice.
TEST_F(InterimTlxCalArchiveTest, ACalibrationUnderItsOlderNameMovesAtTheNextStore) {
    auto storage = APPCORE::GetStateStorage();
    storage->storeState(L"G1:0-T7:40.00.TLX62CAL", L"TLXCAL",
                        L"2011-Jan-02 03:04:05\nOld\n104.0 F\n\n0.02000\x11"
                        L"1.00000\x11\n"
                        L"0\x11"
                        L"0\x11"
                        L"\x11"
                        L"S3\x11"
                        L"3\x11"
                        L"3.01\x11"
                        L"50.00\x11"
                        L"40.000\x11"
                        L"0.300\x11"
                        L"0.000\x11\n");
    const auto old = retrieve(m_archive, identity());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->calibratedBy, L"Old");
    // (104 - 32) * 5 / 9 = 40. The tolerance allows for rounding in the conversion.
    EXPECT_NEAR(old->bathTemperature, 40.0, 1e-9); // Fahrenheit converted
    EXPECT_TRUE(old->samples.at(0).timeStamp.is_not_a_date_time());

    // Stored for bulb 1, so the old run S3 of bulb 0 has to survive the move.
    TlxCalDataArchiveFilter bulb1 = identity();
    bulb1.bulbIndex = 1;
    TlxCalArchiveData update(bulb1);
    update.samples = {run(1, L"N10")};
    m_archive.storeData(update);

    EXPECT_FALSE(stateExists(L"G1:0-T7:40.00.TLX62CAL"));
    const auto moved = retrieve(m_archive, identity());
    ASSERT_TRUE(moved);
    EXPECT_EQ(sampleNames(*moved), (std::vector<std::wstring>{L"S3", L"N10"}));
}

// The names are chosen so that one is part of another: T7 and T70, S10 and S100, 40.00 and 140.00.
// A search for a piece of text would return too many of them.
TEST_F(InterimTlxCalArchiveTest, ListComparesInstrumentTubeAndTemperatureWhole) {
    for (const auto& [instrument, tube, temperature] :
         std::vector<std::tuple<std::wstring, std::wstring, double>>{{L"S100", L"T7", 40.0},
                                                                     {L"S100", L"T70", 40.0},
                                                                     {L"S100", L"T7", 140.0},
                                                                     {L"S10", L"T7", 40.0},
                                                                     {L"S100", L"T7", 100.0}}) {
        TlxCalArchiveData record(identity(instrument, tube, temperature));
        m_archive.storeData(record);
    }
    // Listing goes by name, so empty lines will do as content. The first entry has the older form
    // of name; the second belongs to another model and must not appear in any list below.
    APPCORE::GetStateStorage()->storeState(L"G1:0-T7:25.00.TLX62CAL", L"TLXCAL", L"\n\n\n\n\n");
    APPCORE::GetStateStorage()->storeState(L"S100-T7:40.00.TLX63CAL", L"TLXCAL", L"\n\n\n\n\n");

    // Collected in a set because the order of the listed names is not part of the test.
    const auto list = [this](const TlxCalDataArchiveFilter& filter) {
        std::list<std::wstring> names;
        m_archive.retrieveList(names, filter);
        return std::set<std::wstring>(names.begin(), names.end());
    };
    // Unset fields do not restrict the list. The names come back without the model ending.
    TlxCalDataArchiveFilter byType;
    byType.instrumentType = L"TLX62";
    EXPECT_EQ(list(byType), (std::set<std::wstring>{L"G1:0-T7:25.00", L"S10-T7:40.00", L"S100-T7:100.00",
                                                    L"S100-T7:140.00", L"S100-T7:40.00", L"S100-T70:40.00"}));

    TlxCalDataArchiveFilter byTemperature = byType;
    byTemperature.temperature = 40.0;
    // 140.00 ends in 40.00 and still must not match a temperature of 40.
    EXPECT_EQ(list(byTemperature),
              (std::set<std::wstring>{L"S10-T7:40.00", L"S100-T7:40.00", L"S100-T70:40.00"}));

    TlxCalDataArchiveFilter byTube = byTemperature;
    byTube.tubeID = L"T7";
    EXPECT_EQ(list(byTube), (std::set<std::wstring>{L"S10-T7:40.00", L"S100-T7:40.00"}));

    // This filter also carries group G1 and address 0, so the entry with the older name counts as
    // the same instrument and is listed. S10 is left out although S100 begins with it.
    TlxCalDataArchiveFilter byInstrument = identity(L"S100", L"", TlxCalDataArchiveFilter::kAnyTemperature);
    EXPECT_EQ(list(byInstrument),
              (std::set<std::wstring>{L"G1:0-T7:25.00", L"S100-T7:100.00", L"S100-T7:140.00",
                                      L"S100-T7:40.00", L"S100-T70:40.00"}));
    byInstrument.tubeID = L"T7";
    EXPECT_EQ(list(byInstrument), (std::set<std::wstring>{L"G1:0-T7:25.00", L"S100-T7:100.00",
                                                          L"S100-T7:140.00", L"S100-T7:40.00"}));
}

// A model name with a dot of its own ("TLX7.1") stays out of the listed names.
TEST_F(InterimTlxCalArchiveTest, ListKeepsNamesWhoseModelHoldsADot) {
    TlxCalDataArchiveFilter filter = identity();
    // The stored name ends in .TLX7.1CAL. Cutting at the last dot would leave .TLX7 in the listed
    // name, and cutting at the first would lose the decimals of the temperature, so the ending has
    // to be removed as a whole.
    filter.instrumentType = L"TLX7.1";
    m_archive.storeData(TlxCalArchiveData(filter));

    std::list<std::wstring> names;
    m_archive.retrieveList(names, filter);
    EXPECT_EQ(names, std::list<std::wstring>{L"S100-T7:40.00"});
}

// Line breaks and 0x11 separate lines and fields in the stored text, so they must be encoded when
// they occur in an operator or sample name. Otherwise the text would split in the wrong place on
// reading.
TEST_F(InterimTlxCalArchiveTest, SeparatorsInUserTextsReadBackUnchanged) {
    TlxCalArchiveData record = example();
    // The literal is split after \x1B so that the characters 1B that follow stay ordinary text and
    // do not become part of the escape.
    record.calibratedBy = L"Line\nbreak\x11[x]\tand \x1B"
                          L"1B";
    record.samples[0].sampleName = L"Std\x11 10\n";
    m_archive.storeData(record);
    m_archive.storeData(record); // merged with itself (bulb 255): the stored run parses back too

    const auto read = retrieve(m_archive, identity());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->calibratedBy, record.calibratedBy);
    // Without a particular bulb the second store replaces nothing, so the run appears twice.
    EXPECT_EQ(sampleNames(*read), (std::vector<std::wstring>{L"Std\x11 10\n", L"Std\x11 10\n"}));
    // The efflux time comes after the sample name in the stored line, so a correct value shows
    // that the separator in the name did not shift the later fields.
    EXPECT_DOUBLE_EQ(read->samples[0].averageEfflux, 102.34);
}

// Unreadable parts are dropped one by one while the rest of the record is kept. The date has the
// month first and a 12-hour clock, so 3/5/2012 2:07:09 PM is March 5 at 14:07:09. Three constants
// give one pair, and a run line with just three fields is skipped.
TEST_F(InterimTlxCalArchiveTest, OtherDateFormsAndDamagedTextsAreReadLeniently) {
    APPCORE::GetStateStorage()->storeState(L"S100-T7:40.00.TLX62CAL", L"TLXCAL",
                                           L"3/5/2012 2:07:09 PM\nVozu\n40.000\nnot a date\n"
                                           L"0.01000\x11"
                                           L"5.00000\x11"
                                           L"0.03000\x11\n"
                                           L"0\x11"
                                           L"1\x11"
                                           L"short line\x11\n");
    const auto read = retrieve(m_archive, identity());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->calibrationDate, pt::time_from_string("2012-03-05 14:07:09"));
    EXPECT_TRUE(read->spareTime.is_not_a_date_time());
    EXPECT_EQ(read->tubeConstants.size(), 1u); // the unpaired C is dropped
    EXPECT_TRUE(read->samples.empty());

    // A stored damaged calibration does not block the next one.
    m_archive.storeData(example());
    EXPECT_EQ(retrieve(m_archive, identity())->samples.size(), 1u);
}

// A missing calibration is a normal outcome and leaves the list empty, whereas a wrong type or a
// failing database throws. deleteData() does not remove the stored state.
TEST_F(InterimTlxCalArchiveTest, MissingWrongAndFailingCases) {
    ORVANTA_CMN::ArchiveDataList data;
    m_archive.retrieveData(data, identity());
    EXPECT_TRUE(data.empty());

    m_archive.storeData(example());
    m_archive.deleteData(L"S100-T7:40.00.TLX62CAL");
    EXPECT_TRUE(stateExists(L"S100-T7:40.00.TLX62CAL"));

    const ORVANTA_CMN::ArchiveFilterBase otherFilter;
    std::list<std::wstring> names;
    EXPECT_THROW(m_archive.retrieveData(data, otherFilter), std::bad_cast);
    EXPECT_THROW(m_archive.retrieveList(names, otherFilter), std::bad_cast);
    EXPECT_THROW(m_archive.storeData(ORVANTA_CMN::ArchiveDataBase()), std::bad_cast);
    // The failed calls must not have added anything to the list.
    EXPECT_TRUE(data.empty());

    // The database is removed last because nothing after it could read or store; SetUp creates it
    // again for the next test.
    TestHome::instance().removeDatabase(); // a database failure is no missing record
    EXPECT_THROW(m_archive.retrieveData(data, identity()), HVXCMN::HVXArchiveException);
    EXPECT_THROW(m_archive.storeData(example()), HVXCMN::HVXArchiveException);
}

} // namespace
