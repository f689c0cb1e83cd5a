#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "ResidualFuels": residual fuels; renamable.
class ORVANTA_EXPORT ResidualFuelsMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 6;

    explicit ResidualFuelsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    ResidualFuelsMethod(const ResidualFuelsMethod& other);
    ResidualFuelsMethod& operator=(const ResidualFuelsMethod& other);
    ~ResidualFuelsMethod() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
