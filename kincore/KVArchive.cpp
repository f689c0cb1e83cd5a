/*
 * An archive that answers with its type name and otherwise has empty operations, so a store leaves
 * no trace to retrieve.
 */
#include "kincore/KVArchive.h"

namespace KV_COMMON {

std::wstring KVArchive::getArchiveType() {
    return L"KVArchive";
}

KVArchive::KVArchive() = default;
KVArchive::KVArchive(const KVArchive& other) = default;
KVArchive& KVArchive::operator=(const KVArchive& other) = default;
KVArchive::~KVArchive() = default;

void KVArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring KVArchive::getType() const {
    return getArchiveType();
}

// The caller's list stays as it was, so finding nothing looks like an empty result.
void KVArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                             const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

void KVArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

} // namespace KV_COMMON
