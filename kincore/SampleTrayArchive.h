#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The database variant of the tray archive. This system keeps tray set-ups only in the working
// archive (InterimSampleTrayArchive); every operation here does nothing.
class ORVANTA_EXPORT SampleTrayArchive : public ORVANTA_CMN::IArchive {
public:
    // "SampleTrayArchive"
    static std::wstring getArchiveType();

    SampleTrayArchive();
    SampleTrayArchive(const SampleTrayArchive& other);
    SampleTrayArchive& operator=(const SampleTrayArchive& other);
    ~SampleTrayArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
};

} // namespace KV_COMMON
