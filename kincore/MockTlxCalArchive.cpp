/*
 * Provides an archive without contents for tube calibrations, covering both record access and name
 * listing. With no data members, copies behave exactly alike.
 */
#include "kincore/MockTlxCalArchive.h"

namespace KV_COMMON {

std::wstring MockTlxCalArchive::getArchiveType() {
    return L"TlxCalArchive";
}

MockTlxCalArchive::MockTlxCalArchive() = default;
MockTlxCalArchive::MockTlxCalArchive(const MockTlxCalArchive& other) = default;
MockTlxCalArchive& MockTlxCalArchive::operator=(const MockTlxCalArchive& other) = default;
MockTlxCalArchive::~MockTlxCalArchive() = default;

// Succeeds for every key, as there is nothing to look up.
void MockTlxCalArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring MockTlxCalArchive::getType() const {
    return getArchiveType();
}

// Neither fills nor clears the list, so a caller that reuses one still sees its old entries.
void MockTlxCalArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                                     const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

void MockTlxCalArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

// As with the records, names already in the list remain.
void MockTlxCalArchive::retrieveList(std::list<std::wstring>& /*names*/,
                                     const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

} // namespace KV_COMMON
