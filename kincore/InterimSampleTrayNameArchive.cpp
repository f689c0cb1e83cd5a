/*
 * Finds the names of a tube's saved set-ups by matching the end of the listed record names,
 * without reading the records themselves. FormIndex builds that end from the filter's tube and
 * instrument type, and retrieveData cuts it off and gathers what is left in a single record.
 * Saving is left to InterimSampleTrayArchive, whose record names this code depends on.
 */
#include "kincore/InterimSampleTrayNameArchive.h"

#include "appcore/database/IStateStorage.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/SampleTrayDataArchiveFilter.h"
#include "kincore/SampleTrayNameArchiveData.h"
#include "utilities/HVXException.h"

namespace KV_COMMON {

namespace {

// Must equal the type and ending in InterimSampleTrayArchive, or its set-ups would be neither
// listed nor deleted here.
constexpr wchar_t kStateType[] = L"SampleTrayData";
constexpr wchar_t kNameEnding[] = L".SampleTrayData";

} // namespace

std::wstring InterimSampleTrayNameArchive::getArchiveType() {
    return L"SampleTrayNameArchive";
}

InterimSampleTrayNameArchive::InterimSampleTrayNameArchive() = default;
InterimSampleTrayNameArchive::InterimSampleTrayNameArchive(const InterimSampleTrayNameArchive& other) =
    default;
InterimSampleTrayNameArchive&
InterimSampleTrayNameArchive::operator=(const InterimSampleTrayNameArchive& other) = default;
InterimSampleTrayNameArchive::~InterimSampleTrayNameArchive() = default;

void InterimSampleTrayNameArchive::deleteData(const std::wstring& key) {
    // The key is the listed form, tube and type included; a bare set-up name from retrieveData is
    // not enough.
    APPCORE::GetStateStorage()->deleteState(key + kNameEnding);
}

std::wstring InterimSampleTrayNameArchive::getType() const {
    return getArchiveType();
}

// The tube and type must end the name, so that tube T7 does not list the set-ups of tube T70.
void InterimSampleTrayNameArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                                                const ORVANTA_CMN::ArchiveFilterBase& filter) const {
    const std::wstring ending = FormIndex(dynamic_cast<const SampleTrayDataArchiveFilter&>(filter));
    std::vector<std::wstring> stored;
    APPCORE::GetStateStorage()->retrieveListOfStates(stored, kStateType);
    auto record = std::make_shared<SampleTrayNameArchiveData>();
    for (const std::wstring& name : stored) {
        // For "Morning:T7:TLX" and the ending ":T7:TLX" the compare starts at 14 - 7 = 7 and
        // "Morning" is kept. The size test prevents the subtraction from wrapping and passes over
        // a set-up without a name.
        if (name.size() > ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            record->names.push_back(name.substr(0, name.size() - ending.size()));
    }
    if (!record->names.empty())
        data.push_back(std::move(record));
}

void InterimSampleTrayNameArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

std::wstring InterimSampleTrayNameArchive::FormIndex(const SampleTrayDataArchiveFilter& filter) const {
    if (!filter.instrument)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("tray archive filter without instrument")
                              << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
    // The leading colon makes the tube match whole: without it T7 would also find the set-ups of
    // tube AT7.
    return L':' + filter.tubeID + L':' + filter.instrument->instrumentType();
}

} // namespace KV_COMMON
