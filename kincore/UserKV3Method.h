#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "UserKV3": user method 3; renamable.
class ORVANTA_EXPORT UserKV3Method : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 11;

    explicit UserKV3Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    UserKV3Method(const UserKV3Method& other);
    UserKV3Method& operator=(const UserKV3Method& other);
    ~UserKV3Method() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
