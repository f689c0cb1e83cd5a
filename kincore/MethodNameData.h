#pragma once

#include "framework/ArchiveDataBase.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The display name and description text a user gave one test method, kept by the method-name
// archive under the method's internal name.
class ORVANTA_EXPORT MethodNameData : public ORVANTA_CMN::ArchiveDataBase {
public:
    MethodNameData();
    MethodNameData(std::wstring name, std::wstring description, std::wstring internalName);
    MethodNameData(const MethodNameData& other);
    MethodNameData& operator=(const MethodNameData& other);
    ~MethodNameData() override;

    const std::wstring& name() const;
    void name(const std::wstring& name);
    const std::wstring& description() const;
    void description(const std::wstring& description);
    const std::wstring& internalName() const;
    void internalName(const std::wstring& internalName);

private:
    std::wstring m_name;
    std::wstring m_description;
    std::wstring m_internalName;
};

} // namespace KV_COMMON
