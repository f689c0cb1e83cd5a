#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <map>
#include <memory>
#include <string>

namespace KV_COMMON {

class KVSample;

// A sample archive in memory for tests: keeps a copy of each stored KVSample by its name (a later
// record of the same name replaces the earlier one) and hands them all out in name order, whatever
// the filter. Not guarded: one thread only.
class ORVANTA_EXPORT MockKVArchive : public ORVANTA_CMN::IArchive {
public:
    static std::wstring getArchiveType();

    MockKVArchive();
    MockKVArchive(const MockKVArchive& other);
    MockKVArchive& operator=(const MockKVArchive& other);
    ~MockKVArchive() override;

    // Does nothing.
    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // Appends every stored record; the list is not emptied first.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    // The record must be a KVSample (else std::bad_cast).
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;

private:
    std::map<std::wstring, std::shared_ptr<KVSample>> m_samples;
};

} // namespace KV_COMMON
