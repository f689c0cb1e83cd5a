/*
 * Keeps tube calibrations as text states named after instrument, tube, temperature and instrument
 * type. Storing is a read, a merge and a write: storeData loads the state already there,
 * CreateState carries over its runs for other bulbs, and the result goes under the new form of
 * name. States under the older form of name are still read and are moved to the new one when
 * stored again, with m_oldNameFound carrying that finding from retrieveData to storeData.
 * retrieveList works on names alone and passes them through the three Find methods.
 */
#include "kincore/InterimTlxCalArchive.h"

#include "appcore/database/IStateStorage.h"
#include "kincore/StoredTextEscape.h"
#include "kincore/TlxCalArchiveData.h"
#include "platform/system/UserNumbers.h"
#include "utilities/ConvertToCelsius.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cwctype>
#include <locale>
#include <sstream>

namespace KV_COMMON {

namespace {

constexpr wchar_t kStateType[] = L"TLXCAL";
constexpr wchar_t kLineEnd = L'\n';
constexpr wchar_t kFieldEnd = L'\x11';
constexpr std::size_t kHeaderLines = 5;
// Must equal the number of fields SampleDataToString writes, since StringToSampleData rejects
// lines with fewer.
constexpr std::size_t kRunFields = 10;

std::wstring formatClassic(const wchar_t* format, double value) {
    std::wstring text;
    HVXCMN::FormatStringW(text, format, &std::locale::classic(), value);
    return text;
}

// Records written under a locale with a decimal comma read back under the user's settings, and
// those with a full stop under any.
double readNumber(const std::wstring& text) {
    double value = 0.0;
    // Text that is no number counts as 0, which a caller cannot tell from a stored 0.
    return platform::numbers::fromUserText(text, value) ? value : 0.0;
}

// The text of the named state; false when the storage has no such state. Other failures propagate.
bool readState(const APPCORE::IStateStorage& storage, const std::wstring& name, std::wstring& text) {
    try {
        storage.retrieveState(name, kStateType, text);
        return true;
    } catch (const HVXCMN::HVXArchiveException& failure) {
        if (APPCORE::isStateNotFound(failure))
            return false;
        throw;
    }
}

bool endsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool startsWith(const std::wstring& text, const std::wstring& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A listed name is "<owner>-<tube>:<temperature>", the owner being the instrument or, in older
// names, "<group>:<address>"; the temperature text holds no ':'.
struct ListedName {
    std::wstring head;        // "<owner>-<tube>"
    std::wstring temperature; // "40.00"
};

bool splitListedName(const std::wstring& name, ListedName& parts) {
    // The last colon is the one before the temperature, as an older owner holds one itself:
    // "G1:A-T7:40.00" gives "G1:A-T7" and "40.00".
    const std::size_t colon = name.rfind(L':');
    if (colon == std::wstring::npos)
        return false;
    parts.head = name.substr(0, colon);
    parts.temperature = name.substr(colon + 1);
    return true;
}

// Must give the same text as the part before the '-' in FormOldIndex, or older names would no
// longer be listed.
std::wstring olderOwner(const TlxCalDataArchiveFilter& filter) {
    return filter.groupName + L':' + filter.address;
}

// "M/D/YYYY[ H:MM[:SS][ AM|PM]]", the English date form of records not written by this archive.
boost::posix_time::ptime parseEnglishTime(const std::wstring& text) {
    namespace pt = boost::posix_time;
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    wchar_t slash1 = 0, slash2 = 0;
    stream >> month >> slash1 >> day >> slash2 >> year;
    if (stream.fail() || slash1 != L'/' || slash2 != L'/')
        return pt::ptime(pt::not_a_date_time);
    wchar_t colon = 0;
    // The time is optional: with the date alone this read fails and the result is midnight.
    if (stream >> hours >> colon >> minutes) {
        if (colon != L':')
            return pt::ptime(pt::not_a_date_time);
        if (stream.peek() == L':') {
            stream.get();
            stream >> seconds;
        }
        std::wstring meridiem;
        // Reaching the end of the text may have set the stream's end and fail bits. Clearing them
        // lets the next read run, and with nothing left the word stays empty, which means a
        // 24-hour time.
        stream.clear();
        stream >> meridiem;
        for (wchar_t& c : meridiem)
            c = wchar_t(std::towupper(c));
        // 1:05 PM becomes 13:05, 12:05 PM stays as it is and 12:05 AM becomes 0:05. Any other word
        // makes the whole time invalid.
        if (meridiem == L"PM" && hours < 12)
            hours += 12;
        else if (meridiem == L"AM" && hours == 12)
            hours = 0;
        else if (!meridiem.empty() && meridiem != L"AM" && meridiem != L"PM")
            return pt::ptime(pt::not_a_date_time);
    }
    try {
        // The date constructor throws on an impossible day such as 30 February, and the handler
        // turns that into not_a_date_time. The clock parts need their own test, since 25 hours
        // would be accepted and roll into the next day.
        const boost::gregorian::date date(year, month, day);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
            return pt::ptime(pt::not_a_date_time);
        return pt::ptime(date, pt::hours(hours) + pt::minutes(minutes) + pt::seconds(seconds));
    } catch (const std::exception&) {
        return pt::ptime(pt::not_a_date_time);
    }
}

} // namespace

std::wstring InterimTlxCalArchive::getArchiveType() {
    return L"TlxCalArchive";
}

InterimTlxCalArchive::InterimTlxCalArchive() = default;
InterimTlxCalArchive::InterimTlxCalArchive(const InterimTlxCalArchive& other) = default;
InterimTlxCalArchive& InterimTlxCalArchive::operator=(const InterimTlxCalArchive& other) = default;
InterimTlxCalArchive::~InterimTlxCalArchive() = default;

void InterimTlxCalArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring InterimTlxCalArchive::getType() const {
    return getArchiveType();
}

void InterimTlxCalArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                                        const ORVANTA_CMN::ArchiveFilterBase& filter) const {
    const auto& identity = dynamic_cast<const TlxCalDataArchiveFilter&>(filter);
    const std::shared_ptr<APPCORE::IStateStorage> storage = APPCORE::GetStateStorage();
    std::wstring text;
    // The older name is tried when the new one has no state, so the new one wins where both exist.
    // The flag is raised here and lowered in storeData; nothing locks it, so calls on one archive
    // object must not overlap.
    if (!readState(*storage, FormNewIndex(identity), text) &&
        readState(*storage, FormOldIndex(identity), text))
        m_oldNameFound = true;
    if (text.empty())
        return;
    auto record = std::make_shared<TlxCalArchiveData>(identity);
    ParseStringToData(text, *record);
    data.push_back(std::move(record));
}

void InterimTlxCalArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& data) {
    const auto& record = dynamic_cast<const TlxCalArchiveData&>(data);
    const TlxCalDataArchiveFilter identity = record.identity();

    // Only the read below decides whether this identity still has a state under its older name.
    m_oldNameFound = false;
    ORVANTA_CMN::ArchiveDataList stored;
    // A read failure other than a missing state leaves through here before anything is written, so
    // runs of other bulbs are not lost to it.
    retrieveData(stored, identity);
    // Points into the list, which must therefore outlive the CreateState call.
    const auto* previous =
        stored.empty() ? nullptr : dynamic_cast<const TlxCalArchiveData*>(stored.back().get());

    const std::shared_ptr<APPCORE::IStateStorage> storage = APPCORE::GetStateStorage();
    storage->storeState(FormNewIndex(identity), kStateType, CreateState(record, previous));
    // The older state goes after the new one is written: if the write throws, the calibration is
    // still there under its older name.
    if (m_oldNameFound) {
        storage->deleteState(FormOldIndex(identity));
        m_oldNameFound = false;
    }
}

void InterimTlxCalArchive::retrieveList(std::list<std::wstring>& names,
                                        const ORVANTA_CMN::ArchiveFilterBase& filter) const {
    const TlxCalDataArchiveFilter criteria = dynamic_cast<const TlxCalDataArchiveFilter&>(filter);
    std::vector<std::wstring> stored;
    APPCORE::GetStateStorage()->retrieveListOfStates(stored, criteria.instrumentType + L"CAL");
    for (const std::wstring& name : stored) {
        // A name has to pass all three tests, and a criterion left open in the filter lets any
        // name through.
        if (FindInstrumentID(name, criteria) && FindTubeID(name, criteria) && FindTemperature(name, criteria))
            names.push_back(name);
    }
}

std::wstring InterimTlxCalArchive::FormNewIndex(const TlxCalDataArchiveFilter& identity) const {
    std::wstring name;
    // Instrument S1, tube T7, 40 degrees and type TLX give "S1-T7:40.00.TLXCAL". Temperatures
    // equal to two decimals, such as 40.001 and 40, share one state.
    HVXCMN::FormatStringW(name, L"%s-%s:%.2f.%sCAL", &std::locale::classic(), identity.instrumentID,
                          identity.tubeID, identity.temperature, identity.instrumentType);
    return name;
}

std::wstring InterimTlxCalArchive::FormOldIndex(const TlxCalDataArchiveFilter& identity) const {
    std::wstring name;
    // The same with group and address as owner, as in "G1:A-T7:40.00.TLXCAL"; needed to find and
    // remove older states.
    HVXCMN::FormatStringW(name, L"%s:%c-%s:%.2f.%sCAL", &std::locale::classic(), identity.groupName,
                          identity.address, identity.tubeID, identity.temperature, identity.instrumentType);
    return name;
}

// The owner part of the name is compared whole, so that instrument S1 does not list S10's tubes.
// Without a tube in the filter the owner ends at the first '-' that follows the instrument's text.
bool InterimTlxCalArchive::FindInstrumentID(const std::wstring& name,
                                            const TlxCalDataArchiveFilter& filter) const {
    if (filter.instrumentID.empty())
        return true;
    ListedName parts;
    if (!splitListedName(name, parts))
        return false;
    if (filter.tubeID.empty())
        return startsWith(parts.head, filter.instrumentID + L'-') ||
               startsWith(parts.head, olderOwner(filter) + L'-');
    const std::wstring tubeEnd = L'-' + filter.tubeID;
    if (!endsWith(parts.head, tubeEnd))
        return false;
    // With tube T7, "S1-T7" leaves "S1". Cutting from the end keeps this right for instruments and
    // tubes that hold a '-' themselves.
    const std::wstring owner = parts.head.substr(0, parts.head.size() - tubeEnd.size());
    return owner == filter.instrumentID || owner == olderOwner(filter);
}

bool InterimTlxCalArchive::FindTubeID(const std::wstring& name, const TlxCalDataArchiveFilter& filter) const {
    if (filter.tubeID.empty())
        return true;
    ListedName parts;
    if (!splitListedName(name, parts))
        return false;
    const std::wstring tubeEnd = L'-' + filter.tubeID;
    // The name must be longer than the ending, so that an owner is left. FindInstrumentID has
    // already compared the tube when the filter names an instrument; this test matters when it
    // does not.
    return parts.head.size() > tubeEnd.size() && endsWith(parts.head, tubeEnd);
}

bool InterimTlxCalArchive::FindTemperature(const std::wstring& name,
                                           const TlxCalDataArchiveFilter& filter) const {
    if (filter.temperature == TlxCalDataArchiveFilter::kAnyTemperature)
        return true;
    ListedName parts;
    // Compared as text in the format of the names, so a filter of 40.001 finds "40.00" and no
    // comparison of doubles comes in.
    return splitListedName(name, parts) && parts.temperature == formatClassic(L"%.2f", filter.temperature);
}

// Text after the last separator is not returned: with ';' as separator "a;b;" gives "a" and "b",
// but "a;b" gives "a". Empty pieces are kept, which holds the fields at their positions. New
// pieces are added behind what the vector already holds.
void InterimTlxCalArchive::GetSubstates(const std::wstring& text, std::vector<std::wstring>& pieces,
                                        wchar_t separator) const {
    std::size_t start = 0;
    for (std::size_t end = text.find(separator); end != std::wstring::npos;
         end = text.find(separator, start)) {
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::wstring InterimTlxCalArchive::CreateState(const TlxCalArchiveData& record,
                                               const TlxCalArchiveData* stored) const {
    const TlxCalDataArchiveFilter identity = record.identity();
    std::wstring text;
    text += TimeToString(record.calibrationDate) + kLineEnd;
    text += EscapeStoredText(record.calibratedBy) + kLineEnd;
    text += formatClassic(L"%.3f", record.bathTemperature) + kLineEnd;
    text += TimeToString(record.spareTime) + kLineEnd;
    text += TubeConstantsToString(record.tubeConstants) + kLineEnd;
    // Stored runs of bulb 0 survive when bulb 1 is calibrated, while older runs of bulb 1 give way
    // to the record's. The header comes from the new record alone, so its tube constants must
    // cover the other bulbs as well.
    if (stored) {
        for (const TlxCalSampleData& run : stored->samples)
            if (run.bulbIndex != identity.bulbIndex)
                text += SampleDataToString(run, identity.tubeIndex) + kLineEnd;
    }
    for (const TlxCalSampleData& run : record.samples)
        text += SampleDataToString(run, identity.tubeIndex) + kLineEnd;
    return text;
}

// Lenient with damaged texts, so that a damaged calibration can still be replaced by a new one:
// missing header lines leave their fields as they are, and run lines with too few fields are skipped.
void InterimTlxCalArchive::ParseStringToData(const std::wstring& text, TlxCalArchiveData& record) const {
    std::vector<std::wstring> lines;
    GetSubstates(text, lines, kLineEnd);
    if (lines.size() > 0)
        record.calibrationDate = StringToTime(lines[0]);
    if (lines.size() > 1)
        record.calibratedBy = UnescapeStoredText(lines[1]);
    if (lines.size() > 2)
        record.bathTemperature = StringToTemperature(lines[2]);
    if (lines.size() > 3)
        record.spareTime = StringToTime(lines[3]);
    if (lines.size() > 4)
        record.tubeConstants = StringToTubeConstants(lines[4]);
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
        TlxCalSampleData run;
        if (StringToSampleData(lines[i], run))
            record.samples.push_back(std::move(run));
    }
}

std::wstring InterimTlxCalArchive::SampleDataToString(const TlxCalSampleData& run,
                                                      std::uint8_t tubeIndex) const {
    // The order is the format: StringToSampleData takes the fields by position. Viscosities keep
    // four significant digits, so 12.3456 is stored as 12.35 and 12345.6 as 1.235e+04. The tube
    // index comes from the identity, so runs carried over from the stored state get it too.
    std::wstring line;
    for (const std::wstring& field : {
             std::to_wstring(unsigned(tubeIndex)),
             std::to_wstring(unsigned(run.bulbIndex)),
             TimeToString(run.timeStamp),
             EscapeStoredText(run.sampleName),
             formatClassic(L"%.4g", run.knownKV),
             formatClassic(L"%.4g", run.calculatedKV),
             formatClassic(L"%.2f", run.averageEfflux),
             formatClassic(L"%.3f", run.temperature),
             formatClassic(L"%.3f", run.kvPercentDiff),
             formatClassic(L"%.3f", run.effluxPercentDiff),
         })
        line += field + kFieldEnd;
    return line;
}

bool InterimTlxCalArchive::StringToSampleData(const std::wstring& line, TlxCalSampleData& run) const {
    std::vector<std::wstring> fields;
    GetSubstates(line, fields, kFieldEnd);
    // Field 0, the tube index, is not read back, and fields after the tenth are ignored. The run
    // is untouched when the line is refused.
    if (fields.size() < kRunFields)
        return false;
    run.bulbIndex = static_cast<std::uint8_t>(readNumber(fields[1]));
    run.timeStamp = StringToTime(fields[2]);
    run.sampleName = UnescapeStoredText(fields[3]);
    run.knownKV = readNumber(fields[4]);
    run.calculatedKV = readNumber(fields[5]);
    run.averageEfflux = readNumber(fields[6]);
    run.temperature = StringToTemperature(fields[7]);
    run.kvPercentDiff = readNumber(fields[8]);
    run.effluxPercentDiff = readNumber(fields[9]);
    return true;
}

std::wstring
InterimTlxCalArchive::TubeConstantsToString(const std::vector<KVTubeConstants>& constants) const {
    std::wstring line;
    // Two bulbs give four fields, C before E. No constants give an empty line, which still holds
    // the fifth place in the header.
    for (const KVTubeConstants& bulb : constants)
        line += formatClassic(L"%.5f", bulb.C) + kFieldEnd + formatClassic(L"%.5f", bulb.E) + kFieldEnd;
    return line;
}

// A C without its E (an odd field count) is dropped.
std::vector<KVTubeConstants> InterimTlxCalArchive::StringToTubeConstants(const std::wstring& line) const {
    std::vector<std::wstring> fields;
    GetSubstates(line, fields, kFieldEnd);
    std::vector<KVTubeConstants> constants;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        constants.push_back(KVTubeConstants{readNumber(fields[i]), readNumber(fields[i + 1])});
    return constants;
}

std::wstring InterimTlxCalArchive::TimeToString(const boost::posix_time::ptime& time) const {
    // A time that is not set becomes an empty line or field, which StringToTime reads back as
    // not_a_date_time.
    if (time.is_special())
        return {};
    return HVXCMN::StringToWString(boost::posix_time::to_simple_string(time));
}

boost::posix_time::ptime InterimTlxCalArchive::StringToTime(const std::wstring& text) const {
    if (text.empty())
        return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
    // The form written by TimeToString, with the month as a name, is tried first. A text that
    // cannot be read that way throws, and this leads on to the English form instead of failing the
    // load.
    try {
        const boost::posix_time::ptime time =
            boost::posix_time::time_from_string(HVXCMN::WStringToString(text));
        if (!time.is_special())
            return time;
    } catch (const std::exception&) {
    }
    return parseEnglishTime(text);
}

double InterimTlxCalArchive::StringToTemperature(const std::wstring& text) const {
    if (text.empty())
        return 0.0;
    const double value = readNumber(text);
    // An 'F' in the text marks a Fahrenheit value. CreateState writes no unit, so its own records
    // take the plain branch.
    return text.find(L'F') != std::wstring::npos ? HVXCMN::ConvertToCelsius()(value) : value;
}

} // namespace KV_COMMON
