#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KV_COMMON {

// Translates between the internal names of the test methods and the numeric method identifiers
// of the instrument's records. Identifier n is the n-th name of the list, counted from 1; 0 stands
// for no method (the null method is not listed). Read-only after the library is loaded; any thread.
class ORVANTA_EXPORT MethodIDAssociations {
public:
    MethodIDAssociations() = delete;

    // Empty for 0 and for identifiers past the list.
    static std::wstring getMethodName(std::uint16_t id);
    // Case-sensitive; 0 when the name is not listed.
    static std::uint16_t getMethodID(const std::wstring& name);
    static std::uint32_t getNumberOfMethods();

private:
    static const std::vector<std::wstring> m_methodNames;
};

} // namespace KV_COMMON
