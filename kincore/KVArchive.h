#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The database variant of the kinematic sample archive. This system keeps samples only through the
// working archive (InterimKVArchive); every operation here does nothing.
class ORVANTA_EXPORT KVArchive : public ORVANTA_CMN::IArchive {
public:
    // "KVArchive"
    static std::wstring getArchiveType();

    KVArchive();
    KVArchive(const KVArchive& other);
    KVArchive& operator=(const KVArchive& other);
    ~KVArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
};

} // namespace KV_COMMON
