#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The names and description texts users give the renamable test methods, one "KVMethodName" record
// per method in the application core's state storage, named "<internal name>.KVMethodName", whose
// text is the name, U+0009 and the description. The archive holds no state.
class ORVANTA_EXPORT InterimMethodNameArchive : public ORVANTA_CMN::IArchive {
public:
    static std::wstring getArchiveType();

    InterimMethodNameArchive();
    InterimMethodNameArchive(const InterimMethodNameArchive& other);
    InterimMethodNameArchive& operator=(const InterimMethodNameArchive& other);
    ~InterimMethodNameArchive() override;

    // Removes the record of that internal name; a missing one is no failure.
    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // Appends a MethodNameData for every stored record; the filter is not looked at.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    // Inserts or replaces the record of a MethodNameData (else std::bad_cast).
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
};

} // namespace KV_COMMON
