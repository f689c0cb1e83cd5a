#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// A tube calibration archive for tests that need one that keeps nothing: every operation does
// nothing.
class ORVANTA_EXPORT MockTlxCalArchive : public ORVANTA_CMN::IArchive,
                                         public ORVANTA_CMN::IArchiveStringListProvider {
public:
    // "TlxCalArchive"
    static std::wstring getArchiveType();

    MockTlxCalArchive();
    MockTlxCalArchive(const MockTlxCalArchive& other);
    MockTlxCalArchive& operator=(const MockTlxCalArchive& other);
    ~MockTlxCalArchive() override;

    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // A caller must not take an unchanged list for a failure; none is reported.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
    // Comes from the string-list interface, not from IArchive, and is what sets this class apart
    // from an archive of records alone.
    void retrieveList(std::list<std::wstring>& names,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
};

} // namespace KV_COMMON
