#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The database variant of the method-name archive. This system keeps method names only in the
// working archive (InterimMethodNameArchive); every operation here does nothing.
class ORVANTA_EXPORT MethodNameArchive : public ORVANTA_CMN::IArchive {
public:
    // "MethodNameArchive"
    static std::wstring getArchiveType();

    MethodNameArchive();
    MethodNameArchive(const MethodNameArchive& other);
    MethodNameArchive& operator=(const MethodNameArchive& other);
    ~MethodNameArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
};

} // namespace KV_COMMON
