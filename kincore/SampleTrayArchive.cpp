/*
 * Supplies an archive that stores nothing and finds nothing, while still reporting its own type
 * name through getArchiveType and getType.
 */
#include "kincore/SampleTrayArchive.h"

namespace KV_COMMON {

std::wstring SampleTrayArchive::getArchiveType() {
    return L"SampleTrayArchive";
}

SampleTrayArchive::SampleTrayArchive() = default;
SampleTrayArchive::SampleTrayArchive(const SampleTrayArchive& other) = default;
SampleTrayArchive& SampleTrayArchive::operator=(const SampleTrayArchive& other) = default;
SampleTrayArchive::~SampleTrayArchive() = default;

void SampleTrayArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring SampleTrayArchive::getType() const {
    return getArchiveType();
}

// The caller's list is left as it was, neither filled nor cleared, so a lookup here looks the same
// as one without matches.
void SampleTrayArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                                     const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

void SampleTrayArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

} // namespace KV_COMMON
