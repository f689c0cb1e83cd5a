/*
 * Keeps sample records in a map by name, so what is stored can be retrieved again within the same
 * object or a copy of it.
 */
#include "kincore/MockKVArchive.h"

#include "kincore/KVSample.h"

namespace KV_COMMON {

std::wstring MockKVArchive::getArchiveType() {
    return L"KVArchive";
}

MockKVArchive::MockKVArchive() = default;
MockKVArchive::MockKVArchive(const MockKVArchive& other) = default;
MockKVArchive& MockKVArchive::operator=(const MockKVArchive& other) = default;
MockKVArchive::~MockKVArchive() = default;

void MockKVArchive::deleteData(const std::wstring& /*key*/) {}

std::wstring MockKVArchive::getType() const {
    return getArchiveType();
}

// Hands out the stored pointers, not copies, so a change made through one also changes the
// archive's record.
void MockKVArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                                 const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {
    for (const auto& [name, sample] : m_samples)
        data.push_back(sample);
}

void MockKVArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& data) {
    // The cast comes first, so a record of the wrong type leaves the map untouched.
    const auto& sample = dynamic_cast<const KVSample&>(data);
    // A fresh copy replaces the pointer; lists retrieved earlier keep the old record.
    m_samples.insert_or_assign(sample.name(), std::make_shared<KVSample>(sample));
}

} // namespace KV_COMMON
