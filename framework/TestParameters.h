#pragma once

#include "framework/ConfigParameterMap.h"
#include "framework/IConfigurable.h"

namespace ORVANTA_CMN {

// A named set of parameters kept by key; derived classes fill the map in their constructor through
// GetDataMap and restore their factory values in SetDefaults. Copies share the parameter objects: a
// value set through one set is seen through every copy. The index arguments are ignored.
// No internal locking: the set belongs to the thread of the object that holds it.
class ORVANTA_EXPORT TestParameters : public IConfigurable {
public:
    TestParameters(const TestParameters& other);
    TestParameters& operator=(const TestParameters& other);
    ~TestParameters() override;

    // Restores the derived class's default values.
    void defaults();

    // Every classification of a listed parameter, in the order of the lowest id that carries it.
    void classifications(std::vector<std::wstring>& out) const override;
    // Every parameter whose level is at most the given one, whatever the classification, in ascending
    // id; of parameters sharing an id only the one whose key sorts last. out is not cleared.
    void configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                          UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<IConfigParameter> getConfigParameter(const std::wstring& key,
                                                         std::uint8_t index) const override;

protected:
    TestParameters();

    ConfigParameterMap& GetDataMap();
    const ConfigParameterMap& GetDataMap() const;

private:
    virtual void SetDefaults() = 0;

    ConfigParameterMap m_dataMap;
};

} // namespace ORVANTA_CMN
