#pragma once

#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {
struct ActionDescription;
}

namespace KV_COMMON {

// A kind of kinematic-viscosity test (a base oil, a check standard, nothing at all) with its
// parameters. Clients hold methods by shared pointer and reach the parameter, child and renaming
// interfaces by dynamic cast. Not locked: whoever shares a method between threads serialises.
class ORVANTA_EXPORT ITestMethod {
public:
    virtual ~ITestMethod() = default;
    // The texts, kind and identifier as shown now (renaming changes the texts only).
    virtual const ORVANTA_CMN::ActionDescription& description() const = 0;
    // Whether users may rename the method.
    virtual bool isUserDefinable() const = 0;
    // Sets the parameter stored under the key from its text; an unknown key changes nothing.
    virtual void setParameterValue(const std::wstring& key, const std::wstring& value) = 0;
};

} // namespace KV_COMMON
