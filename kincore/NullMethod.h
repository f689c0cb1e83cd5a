#pragma once

#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {

// Test method "Null Action": the null method: a tray position without a test; not renamable.
class ORVANTA_EXPORT NullMethod : public KVTestMethod {
public:
    static constexpr std::uint16_t RANK = 0;

    NullMethod();
    NullMethod(const NullMethod& other);
    NullMethod& operator=(const NullMethod& other);
    ~NullMethod() override;

    static std::shared_ptr<ITestMethod> create();
    // A new record on every call, its texts read from the string table.
    static ORVANTA_CMN::ActionDescription methodDescription();

private:
    ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const override;
};

} // namespace KV_COMMON
