#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// A tray archive for tests that need one that keeps nothing: every operation does nothing.
class ORVANTA_EXPORT MockSampleTrayArchive : public ORVANTA_CMN::IArchive {
public:
    // "SampleTrayArchive"
    static std::wstring getArchiveType();

    MockSampleTrayArchive();
    MockSampleTrayArchive(const MockSampleTrayArchive& other);
    MockSampleTrayArchive& operator=(const MockSampleTrayArchive& other);
    ~MockSampleTrayArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
};

} // namespace KV_COMMON
