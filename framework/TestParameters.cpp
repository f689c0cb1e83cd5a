/*
 * Keeps parameters in a map by key and answers lookups and listings from it. configParameters
 * filters by access level and sorts by id, and classifications builds on its result. Descriptions
 * are returned by value, while getConfigParameter hands out the shared object itself.
 */
#include "framework/TestParameters.h"

#include <algorithm>

namespace ORVANTA_CMN {

TestParameters::TestParameters() = default;
TestParameters::TestParameters(const TestParameters& other) = default;

TestParameters& TestParameters::operator=(const TestParameters& other) {
    if (this != &other)
        m_dataMap = other.m_dataMap;
    return *this;
}

TestParameters::~TestParameters() = default;

void TestParameters::defaults() {
    SetDefaults();
}

void TestParameters::classifications(std::vector<std::wstring>& out) const {
    std::vector<ItemDescription> listed;
    // UserAccessLevel3 is the highest level, so no parameter of a defined level is left out.
    configParameters(listed, std::wstring(), UserAccessLevel3, 0);
    for (const ItemDescription& description : listed) {
        const std::wstring& classification = description.classification;
        // Entries already in out count as seen, so calling this for several sets merges their
        // classifications without repeats.
        if (!classification.empty() && std::find(out.begin(), out.end(), classification) == out.end())
            out.push_back(classification);
    }
}

void TestParameters::configParameters(std::vector<ItemDescription>& out,
                                      const std::wstring& /*classification*/, UserAccessLevel level,
                                      std::uint8_t /*index*/) const {
    std::map<std::uint32_t, const IConfigParameter*> byId;
    for (const auto& [key, parameter] : m_dataMap) {
        // Empty map entries are skipped; level 2 admits parameters of levels 0, 1 and 2.
        if (parameter && parameter->userAccessLevel() <= level)
            byId[parameter->id()] = parameter.get();
    }
    for (const auto& [id, parameter] : byId)
        out.push_back(parameter->itemDescription());
}

std::shared_ptr<IConfigParameter> TestParameters::getConfigParameter(const std::wstring& key,
                                                                     std::uint8_t /*index*/) const {
    const auto it = m_dataMap.find(key);
    // A key stored with an empty pointer gives the same result as an unknown key.
    return it == m_dataMap.end() ? nullptr : it->second;
}

ConfigParameterMap& TestParameters::GetDataMap() {
    return m_dataMap;
}

const ConfigParameterMap& TestParameters::GetDataMap() const {
    return m_dataMap;
}

} // namespace ORVANTA_CMN
