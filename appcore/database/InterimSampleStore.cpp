/*
 * Converts between InterimSample and the archive's Sample, field by field, and passes the work to
 * the sample archive. Storing builds a fresh Sample and returns the archive's answer with the new
 * GUID; retrieving wraps the caller's query in a filter and converts the rows that come back. An
 * ArchiveException from either call goes to reportCoreError instead of the caller. A field added
 * to both records must be added to both copying lists, or it is silently lost.
 */
#include "appcore/database/InterimSampleStore.h"

#include "appcore/common/CoreErrorReport.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/InterimArchiveFilter.h"
#include "appcore/database/SampleArchive.h"
#include "viscocommon/ArchiveException.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace {

// A time that is not a date gives the empty date (30 December 1899), which readers show as no date.
// Fractions of a second are kept to the millisecond.
OleDateTime toSampleTime(const boost::posix_time::ptime& time) {
    const OleDateTime date = OleDateTime::fromPtime(time);
    return date.isValid() ? date : OleDateTime();
}

// Whole seconds; not-a-date-time for a value that is no date.
boost::posix_time::ptime toInterimTime(const OleDateTime& date) {
    const std::optional<boost::posix_time::ptime> time = date.toPtime();
    if (!time)
        return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
    // Fractions are cut off, not rounded: a time of day of 10:15:30.900 becomes 10:15:30.
    return boost::posix_time::ptime(time->date(), boost::posix_time::seconds(time->time_of_day().total_seconds()));
}

} // namespace

// The VI match time and VI low GUID have no counterpart in the interim record and keep the values
// the Sample constructor gave them. Since the GUID is new as well, storing a record that was
// retrieved earlier adds a second row and leaves the first unchanged.
APPCORE::InterimStored InterimStoreSample(const APPCORE::InterimSample& interim) {
    Sample sample; // a new GUID: every call adds a row
    sample.description = interim.description;
    sample.technician = interim.technician;
    sample.instrumentType = interim.instrumentType;
    sample.instrument = interim.instrument;
    sample.tray = interim.tray;
    sample.trayPosition = interim.trayPosition;
    sample.cup = interim.cup;
    sample.bulb = interim.bulb;
    sample.knownViscosity = interim.knownViscosity;
    sample.averageDatum = interim.averageDatum;
    sample.averageTemperature = interim.averageTemperature;
    sample.density = interim.density;
    sample.pressure = interim.pressure;
    sample.averageViscosity = interim.averageViscosity;
    sample.valid = interim.valid;
    sample.constants = interim.constants;
    sample.data = interim.data;
    sample.spareString1 = interim.spareString1;
    sample.spareString2 = interim.spareString2;
    sample.timestamp = toSampleTime(interim.timestamp);
    APPCORE::InterimStored stored;
    // Taken before the archive is called, so the caller gets the GUID even when storing fails and
    // the answer stays 0. For a row that waits, it is the key to ask whyItWaits with.
    stored.sample = sample.sampleGuid;
    try {
        stored.answer = GetSampleArchive()->storeSample(&sample);
    } catch (ArchiveException& error) {
        APPCORE::reportCoreError(error);
    }
    return stored;
}

extern "C" void InterimRetrieveSamples(std::vector<std::shared_ptr<APPCORE::InterimSample>>& output,
                                       platform::database::BoundQuery query) {
    // The array and the filter are locals passed by address, which works because retrieveSamples
    // blocks until the database thread is done with them.
    ArrayOfSamples samples;
    APPCORE::InterimArchiveFilter filter(std::move(query));
    try {
        GetSampleArchive()->retrieveSamples(&samples, &filter);
    } catch (ArchiveException& error) {
        APPCORE::reportCoreError(error);
        // Rows read before the failure would be an arbitrary part of the answer.
        samples.RemoveAll();
    }
    // Emptied only now, after the query has ended, and on failure too: the samples are then empty,
    // the loop does nothing and the caller sees no old records.
    output.clear();
    for (const auto& sample : samples) {
        auto interim = std::make_shared<APPCORE::InterimSample>();
        interim->description = sample->description;
        interim->technician = sample->technician;
        interim->instrumentType = sample->instrumentType;
        interim->instrument = sample->instrument;
        interim->tray = sample->tray;
        // The archive's record holds these three in 16 bits, the interim one in 8; values from 0
        // to 255 come through unchanged.
        interim->trayPosition = static_cast<std::uint8_t>(sample->trayPosition);
        interim->cup = static_cast<std::uint8_t>(sample->cup);
        interim->bulb = static_cast<std::uint8_t>(sample->bulb);
        interim->knownViscosity = sample->knownViscosity;
        interim->averageDatum = sample->averageDatum;
        interim->averageTemperature = sample->averageTemperature;
        interim->density = sample->density;
        interim->pressure = sample->pressure;
        interim->averageViscosity = sample->averageViscosity;
        interim->valid = sample->valid;
        interim->constants = sample->constants;
        interim->data = sample->data;
        interim->spareString1 = sample->spareString1;
        interim->spareString2 = sample->spareString2;
        interim->timestamp = toInterimTime(sample->timestamp);
        output.push_back(std::move(interim));
    }
}
