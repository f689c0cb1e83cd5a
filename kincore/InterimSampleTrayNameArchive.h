#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

class SampleTrayDataArchiveFilter;

// Lists and deletes the saved tray set-ups of a tube (see InterimSampleTrayArchive). The archive
// holds no state.
class ORVANTA_EXPORT InterimSampleTrayNameArchive : public ORVANTA_CMN::IArchive {
public:
    static std::wstring getArchiveType();

    InterimSampleTrayNameArchive();
    InterimSampleTrayNameArchive(const InterimSampleTrayNameArchive& other);
    InterimSampleTrayNameArchive& operator=(const InterimSampleTrayNameArchive& other);
    ~InterimSampleTrayNameArchive() override;

    // Removes the set-up named "<set-up>:<tube>:<instrument type>"; a missing one is no failure.
    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // Appends one SampleTrayNameArchiveData with the names of the set-ups of the filter's tube and
    // instrument type (the filter a SampleTrayDataArchiveFilter, else std::bad_cast); nothing when
    // there are none.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    // Set-ups are saved through the tray archive; does nothing.
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;

private:
    // ":<tube>:<instrument type>", the end of the listed names of the filter's set-ups.
    std::wstring FormIndex(const SampleTrayDataArchiveFilter& filter) const;
};

} // namespace KV_COMMON
