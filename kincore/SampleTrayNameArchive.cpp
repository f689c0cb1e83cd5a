/*
 * Supplies a tray-name archive with no storage behind it: deleting and storing have no effect, and
 * only the type name is real.
 */
#include "kincore/SampleTrayNameArchive.h"

namespace KV_COMMON {

std::wstring SampleTrayNameArchive::getArchiveType() {
    return L"SampleTrayNameArchive";
}

SampleTrayNameArchive::SampleTrayNameArchive() = default;
SampleTrayNameArchive::SampleTrayNameArchive(const SampleTrayNameArchive& other) = default;
SampleTrayNameArchive& SampleTrayNameArchive::operator=(const SampleTrayNameArchive& other) = default;
SampleTrayNameArchive::~SampleTrayNameArchive() = default;

void SampleTrayNameArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring SampleTrayNameArchive::getType() const {
    return getArchiveType();
}

// Leaves data untouched, so names already in the list remain and none are added.
void SampleTrayNameArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                                         const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

void SampleTrayNameArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

} // namespace KV_COMMON
