/*
 * Maps method names to identifiers and back through one ordered list, so both directions always
 * agree. Moving or removing an entry renumbers the ones after it; new names belong at the end.
 */
#include "kincore/MethodIDAssociations.h"

namespace KV_COMMON {

// The position of each name is the RANK of its method class.
const std::vector<std::wstring> MethodIDAssociations::m_methodNames = {
    L"CheckStandard", L"BaseOils", L"DieselFuels", L"FormulatedOils", L"PetroleumWaxes",
    L"ResidualFuels", L"GasOils",  L"Additives",   L"UserKV1",        L"UserKV2",
    L"UserKV3",       L"UserKV4",  L"UserKV5",     L"JetFuels",
};

std::wstring MethodIDAssociations::getMethodName(std::uint16_t id) {
    // With the 14 names listed, 1 gives CheckStandard, 14 gives JetFuels, and 0 or 15 gives an
    // empty text.
    if (id == 0 || id > m_methodNames.size())
        return {};
    return m_methodNames[id - 1];
}

std::uint16_t MethodIDAssociations::getMethodID(const std::wstring& name) {
    std::uint16_t position = 1;
    for (const std::wstring& entry : m_methodNames) {
        if (entry == name)
            return position;
        ++position;
    }
    return 0;
}

std::uint32_t MethodIDAssociations::getNumberOfMethods() {
    return static_cast<std::uint32_t>(m_methodNames.size());
}

} // namespace KV_COMMON
