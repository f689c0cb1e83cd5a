#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "CheckStandard": a check of the tube against a viscosity standard of known value; not renamable.
class ORVANTA_EXPORT CheckStandardMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 1;

    explicit CheckStandardMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    CheckStandardMethod(const CheckStandardMethod& other);
    CheckStandardMethod& operator=(const CheckStandardMethod& other);
    ~CheckStandardMethod() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
