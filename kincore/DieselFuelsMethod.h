#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "DieselFuels": Diesel fuels; renamable.
class ORVANTA_EXPORT DieselFuelsMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 3;

    explicit DieselFuelsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    DieselFuelsMethod(const DieselFuelsMethod& other);
    DieselFuelsMethod& operator=(const DieselFuelsMethod& other);
    ~DieselFuelsMethod() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
