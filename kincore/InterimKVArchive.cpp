/*
 * Flattens kinematic samples into rows of the interim sample store and builds samples again from
 * the rows a query selects. Storing goes through storeRow, which converts the record with
 * toInterimSample and passes on the store's answer; storeData is the same call with that answer
 * dropped. Reading takes its query from the filter through BuildSQL, lets the store fill a list of
 * rows and converts them with toSample. The two conversions mirror one another slot by slot, so a
 * change to one needs the matching change to the other.
 */
#include "kincore/InterimKVArchive.h"

#include "appcore/database/InterimSampleStore.h"
#include "appcore/database/SampleArchive.h"
#include "kincore/IKinematicSample.h"
#include "kincore/KVDropCriteria.h"
#include "kincore/KVSample.h"
#include "kincore/StdKVSampleArchiveFilter.h"

#include <algorithm>

namespace KV_COMMON {

namespace {

// Positions in the record's constants (0-based; the columns "Constant 1" ... "Constant 20").
namespace position {
// Rows already in the table were written with these positions, so renumbering one would misread
// them. The matched indices take the four slots 3 to 6, which is why the time difference comes at
// 7.
constexpr std::size_t kConstantC = 0;
constexpr std::size_t kConstantE = 1;
constexpr std::size_t kMaxPercentDiff = 2;
constexpr std::size_t kFirstMatchedIndex = 3;
constexpr std::size_t kMatchedIndexCount = 4;
constexpr std::size_t kMaxTimeDiff = 7;
} // namespace position
constexpr unsigned kEffluxTimeCount = 20;

APPCORE::InterimSample toInterimSample(const IKinematicSample& sample) {
    APPCORE::InterimSample row;
    row.description = sample.name();
    row.technician = sample.technician();
    row.instrumentType = sample.instrumentType();
    row.instrument = sample.instrumentID();
    row.tray = sample.tubeID();
    // 1-based in the table; 255 (no position) wraps to 0 and back.
    row.trayPosition = std::uint8_t(sample.trayIndex() + 1);
    row.cup = std::uint8_t(sample.sampleIndex() + 1);
    row.bulb = sample.bulbUsed();
    row.knownViscosity = sample.knownValue();
    row.averageDatum = sample.averageEffluxTime();
    row.averageTemperature = sample.averageTemperature();
    row.averageViscosity = sample.result();
    row.valid = sample.valid() ? 1 : 0;
    row.constants[position::kConstantC] = sample.tubeConstantC();
    row.constants[position::kConstantE] = sample.tubeConstantE();
    const KVDropCriteria& criteria = sample.dropCriteria();
    // A criterion that is switched off is stored as 0, so its limit is lost: 2.5 with the flag off
    // reads back as 0 and off. A limit of 0 that was in use reads back as not used, too.
    row.constants[position::kMaxPercentDiff] = criteria.usePercentDiff() ? criteria.maxPercentDiff() : 0.0;
    row.constants[position::kMaxTimeDiff] = criteria.useTime() ? criteria.maxTime() : 0.0;
    std::vector<unsigned> matched;
    sample.matchedEffluxIndices(matched);
    // Indices 2, 3 and 4 land in constants 3, 4 and 5. A fifth index would run into the slot of
    // the time difference, hence the cap at four.
    for (std::size_t i = 0; i < std::min(position::kMatchedIndexCount, matched.size()); ++i)
        row.constants[position::kFirstMatchedIndex + i] = matched[i];
    // The times are taken in order until the sample reports that it has none at that index, so a
    // sample with six fills the first six slots and the later ones keep the row's initial values.
    for (unsigned i = 0; i < kEffluxTimeCount; ++i) {
        double seconds = 0.0;
        if (!sample.effluxTime(i, seconds))
            break;
        row.data[i] = seconds;
    }
    row.spareString1 = sample.methodName();
    row.spareString2 = sample.comment();
    row.timestamp = sample.timeStamp();
    return row;
}

std::shared_ptr<KVSample> toSample(const APPCORE::InterimSample& row) {
    auto sample = std::make_shared<KVSample>();
    sample->averageTemperature(row.averageTemperature);
    sample->bulbUsed(row.bulb);
    sample->instrumentID(row.instrument);
    sample->tubeID(row.tray);
    sample->instrumentType(row.instrumentType);
    sample->knownValue(row.knownViscosity);
    sample->name(row.description);
    sample->sampleIndex(std::uint8_t(row.cup - 1));
    sample->technician(row.technician);
    sample->timeStamp(row.timestamp);
    sample->trayIndex(std::uint8_t(row.trayPosition - 1));
    sample->tubeConstantC(row.constants[position::kConstantC]);
    sample->tubeConstantE(row.constants[position::kConstantE]);
    sample->valid(row.valid != 0);
    sample->methodName(row.spareString1);
    sample->comment(row.spareString2);

    // Only the two differences are stored; a difference of 0 means its criterion was not used.
    KVDropCriteria criteria;
    criteria.maxPercentDiff(row.constants[position::kMaxPercentDiff]);
    criteria.usePercentDiff(criteria.maxPercentDiff() != 0.0);
    criteria.maxTime(row.constants[position::kMaxTimeDiff]);
    criteria.useTime(criteria.maxTime() != 0.0);
    sample->dropCriteria(criteria);

    // The first index is always taken, so a record stored without a matched set reads back with the
    // first efflux time as its set; zeros after it mark unused slots.
    sample->matchedEffluxIndex(unsigned(row.constants[position::kFirstMatchedIndex]));
    for (std::size_t i = position::kFirstMatchedIndex + 1;
         i < position::kFirstMatchedIndex + position::kMatchedIndexCount; ++i)
        if (row.constants[i] != 0.0)
            sample->matchedEffluxIndex(unsigned(row.constants[i]));
    // All twenty, zeros included, so the matched indices keep their positions; the average ignores zeros.
    for (double seconds : row.data)
        sample->effluxTime(seconds);
    return sample;
}

} // namespace

std::wstring InterimKVArchive::getArchiveType() {
    return L"KVArchive";
}

InterimKVArchive::InterimKVArchive() = default;
InterimKVArchive::InterimKVArchive(const InterimKVArchive& other) = default;
InterimKVArchive& InterimKVArchive::operator=(const InterimKVArchive& other) = default;
InterimKVArchive::~InterimKVArchive() = default;

void InterimKVArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring InterimKVArchive::getType() const {
    return getArchiveType();
}

void InterimKVArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                                    const ORVANTA_CMN::ArchiveFilterBase& filter) const {
    platform::database::BoundQuery query = BuildSQL(filter);
    std::vector<std::shared_ptr<APPCORE::InterimSample>> rows;
    InterimRetrieveSamples(rows, std::move(query));
    // Cleared after the store has answered, so an exception from the filter or from the read
    // leaves the caller's list as it was.
    data.clear();
    for (const std::shared_ptr<APPCORE::InterimSample>& row : rows)
        data.push_back(toSample(*row));
}

// A caller that must know whether the row is still waiting has to use storeRow, as the answer is
// discarded here.
void InterimKVArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& data) {
    storeRow(data);
}

std::optional<Guid> InterimKVArchive::storeRow(const ORVANTA_CMN::ArchiveDataBase& data) {
    const APPCORE::InterimStored stored = InterimStoreSample(toInterimSample(dynamic_cast<const IKinematicSample&>(data)));
    // A waiting row is the one case that yields its GUID. Other answers give an empty result,
    // which therefore does not by itself prove that the row is in the table.
    if (stored.answer == SampleArchive::kWaiting)
        return stored.sample;
    return std::nullopt;
}

platform::database::BoundQuery
InterimKVArchive::BuildSQL(const ORVANTA_CMN::ArchiveFilterBase& filter) const {
    return dynamic_cast<const StdKVSampleArchiveFilter&>(filter).query();
}

} // namespace KV_COMMON
