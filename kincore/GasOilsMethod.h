#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "GasOils": gas oils; renamable.
class ORVANTA_EXPORT GasOilsMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 7;

    explicit GasOilsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    GasOilsMethod(const GasOilsMethod& other);
    GasOilsMethod& operator=(const GasOilsMethod& other);
    ~GasOilsMethod() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
