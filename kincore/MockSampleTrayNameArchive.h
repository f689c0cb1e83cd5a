#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// A tray-name archive for tests that need one that keeps nothing: every operation does nothing.
class ORVANTA_EXPORT MockSampleTrayNameArchive : public ORVANTA_CMN::IArchive {
public:
    // "SampleTrayNameArchive"
    static std::wstring getArchiveType();

    MockSampleTrayNameArchive();
    MockSampleTrayNameArchive(const MockSampleTrayNameArchive& other);
    MockSampleTrayNameArchive& operator=(const MockSampleTrayNameArchive& other);
    ~MockSampleTrayNameArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
};

} // namespace KV_COMMON
