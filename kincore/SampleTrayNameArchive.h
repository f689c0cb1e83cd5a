#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The database variant of the tray-name archive. This system lists tray set-ups only through the
// working archive (InterimSampleTrayNameArchive); every operation here does nothing.
class ORVANTA_EXPORT SampleTrayNameArchive : public ORVANTA_CMN::IArchive {
public:
    // "SampleTrayNameArchive"
    static std::wstring getArchiveType();

    SampleTrayNameArchive();
    SampleTrayNameArchive(const SampleTrayNameArchive& other);
    SampleTrayNameArchive& operator=(const SampleTrayNameArchive& other);
    ~SampleTrayNameArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
};

} // namespace KV_COMMON
