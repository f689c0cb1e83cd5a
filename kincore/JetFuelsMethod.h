#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "JetFuels": jet fuels; renamable.
class ORVANTA_EXPORT JetFuelsMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 14;

    explicit JetFuelsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    JetFuelsMethod(const JetFuelsMethod& other);
    JetFuelsMethod& operator=(const JetFuelsMethod& other);
    ~JetFuelsMethod() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
