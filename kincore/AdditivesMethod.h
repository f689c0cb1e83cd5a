#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "Additives": additives; renamable.
class ORVANTA_EXPORT AdditivesMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 8;

    explicit AdditivesMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    AdditivesMethod(const AdditivesMethod& other);
    AdditivesMethod& operator=(const AdditivesMethod& other);
    ~AdditivesMethod() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
