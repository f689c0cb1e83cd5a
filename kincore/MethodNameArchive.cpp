/*
 * Satisfies the archive interface without storing anything, so callers can use it like a working
 * archive and simply find no records.
 */
#include "kincore/MethodNameArchive.h"

namespace KV_COMMON {

std::wstring MethodNameArchive::getArchiveType() {
    return L"MethodNameArchive";
}

MethodNameArchive::MethodNameArchive() = default;
MethodNameArchive::MethodNameArchive(const MethodNameArchive& other) = default;
MethodNameArchive& MethodNameArchive::operator=(const MethodNameArchive& other) = default;
MethodNameArchive::~MethodNameArchive() = default;

void MethodNameArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring MethodNameArchive::getType() const {
    return getArchiveType();
}

// Leaves the caller's list as it was, which looks the same as an archive without records.
void MethodNameArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                                     const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

// Accepts a record of any type, since it is never cast.
void MethodNameArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

} // namespace KV_COMMON
