/*
 * Gives the tube calibration archive a type that can be named and called but holds no data. Stores
 * and deletes are dropped, and reads leave the caller's list exactly as passed in, so entries
 * already in it remain and no failure is reported.
 */
#include "kincore/TlxCalArchive.h"

namespace KV_COMMON {

std::wstring TlxCalArchive::getArchiveType() {
    return L"TlxCalArchive";
}

TlxCalArchive::TlxCalArchive() = default;
TlxCalArchive::TlxCalArchive(const TlxCalArchive& other) = default;
TlxCalArchive& TlxCalArchive::operator=(const TlxCalArchive& other) = default;
TlxCalArchive::~TlxCalArchive() = default;

void TlxCalArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring TlxCalArchive::getType() const {
    return getArchiveType();
}

void TlxCalArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                                 const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

void TlxCalArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

void TlxCalArchive::retrieveList(std::list<std::wstring>& /*names*/,
                                 const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

} // namespace KV_COMMON
