#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <string>
#include <vector>

namespace KV_COMMON {

// The method names kept in the registry instead of the database: one subkey per method under
// SOFTWARE\HalvexInstrument\ORVANTA\2.0\UserMethodNames (local machine), named by its internal name,
// with the text values "Name" and "Description". Each operation uses a registry accessor of its own.
class ORVANTA_EXPORT MockMethodNameArchive : public ORVANTA_CMN::IArchive {
public:
    static std::wstring getArchiveType();

    MockMethodNameArchive();
    MockMethodNameArchive(const MockMethodNameArchive& other);
    MockMethodNameArchive& operator=(const MockMethodNameArchive& other);
    ~MockMethodNameArchive() override;

    // Removes the method's subkey. Registry failures reach the caller.
    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // Appends a MethodNameData per subkey; ends quietly, keeping what it appended, at a registry failure.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    // Writes a MethodNameData (else std::bad_cast), creating its subkey. Registry failures reach the caller.
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;

private:
    void ResetArchiveKeyArray() const;
    void SetArchiveKeyArrayToMethod(const std::wstring& internalName) const;

    // The key path of the operation under way; back to the method-name key after each operation.
    mutable std::vector<std::wstring> m_keyPath;
};

} // namespace KV_COMMON
