#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "UserKV2": user method 2; renamable.
class ORVANTA_EXPORT UserKV2Method : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 10;

    explicit UserKV2Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    UserKV2Method(const UserKV2Method& other);
    UserKV2Method& operator=(const UserKV2Method& other);
    ~UserKV2Method() override;

    static std::shared_ptr<ITestMethod> create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters);
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
