#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "BaseOils": base oils; renamable.
class ORVANTA_EXPORT BaseOilsMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 2;

    explicit BaseOilsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    BaseOilsMethod(const BaseOilsMethod& other);
    BaseOilsMethod& operator=(const BaseOilsMethod& other);
    ~BaseOilsMethod() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
