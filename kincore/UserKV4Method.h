#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "UserKV4": user method 4; renamable.
class ORVANTA_EXPORT UserKV4Method : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 12;

    explicit UserKV4Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    UserKV4Method(const UserKV4Method& other);
    UserKV4Method& operator=(const UserKV4Method& other);
    ~UserKV4Method() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
