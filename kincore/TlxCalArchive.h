#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The database variant of the tube calibration archive. This system keeps calibrations only in the
// working archive (InterimTlxCalArchive); every operation here does nothing.
class ORVANTA_EXPORT TlxCalArchive : public ORVANTA_CMN::IArchive,
                                     public ORVANTA_CMN::IArchiveStringListProvider {
public:
    // "TlxCalArchive"
    static std::wstring getArchiveType();

    TlxCalArchive();
    TlxCalArchive(const TlxCalArchive& other);
    TlxCalArchive& operator=(const TlxCalArchive& other);
    ~TlxCalArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
    void retrieveList(std::list<std::wstring>& names,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
};

} // namespace KV_COMMON
