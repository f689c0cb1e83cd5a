/*
 * Implements the archive interface for tray names with empty operations; a caller gets a type name
 * to identify it by, but never any records.
 */
#include "kincore/MockSampleTrayNameArchive.h"

namespace KV_COMMON {

std::wstring MockSampleTrayNameArchive::getArchiveType() {
    return L"SampleTrayNameArchive";
}

MockSampleTrayNameArchive::MockSampleTrayNameArchive() = default;
MockSampleTrayNameArchive::MockSampleTrayNameArchive(const MockSampleTrayNameArchive& other) = default;
MockSampleTrayNameArchive&
MockSampleTrayNameArchive::operator=(const MockSampleTrayNameArchive& other) = default;
MockSampleTrayNameArchive::~MockSampleTrayNameArchive() = default;

void MockSampleTrayNameArchive::deleteData(const std::wstring& /*key*/) {}

// Goes through the static function so that the instance and the class report the same text.
std::wstring MockSampleTrayNameArchive::getType() const {
    return getArchiveType();
}

// The filter has no effect, and the caller's list keeps its contents.
void MockSampleTrayNameArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                                             const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

// Takes any record type without a cast, so it raises no type error.
void MockSampleTrayNameArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

} // namespace KV_COMMON
