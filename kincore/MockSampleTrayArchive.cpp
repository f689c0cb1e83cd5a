/*
 * Stands in for a tray archive under its usual type name while holding no data, so code that needs
 * an archive can run without storage.
 */
#include "kincore/MockSampleTrayArchive.h"

namespace KV_COMMON {

std::wstring MockSampleTrayArchive::getArchiveType() {
    return L"SampleTrayArchive";
}

MockSampleTrayArchive::MockSampleTrayArchive() = default;
MockSampleTrayArchive::MockSampleTrayArchive(const MockSampleTrayArchive& other) = default;
MockSampleTrayArchive& MockSampleTrayArchive::operator=(const MockSampleTrayArchive& other) = default;
MockSampleTrayArchive::~MockSampleTrayArchive() = default;

// Any key is accepted, known or not, without an error.
void MockSampleTrayArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring MockSampleTrayArchive::getType() const {
    return getArchiveType();
}

// Appends nothing and leaves entries already in the list alone.
void MockSampleTrayArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& /*data*/,
                                         const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {}

// The record is dropped, so a later retrieval will not return it.
void MockSampleTrayArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& /*data*/) {}

} // namespace KV_COMMON
