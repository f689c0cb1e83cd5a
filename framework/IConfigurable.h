#pragma once

#include "framework/IConfigParameter.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// Lists and hands out the configuration parameters of an object whose class the caller does not
// know. The index picks one of several parameter sets (a bath); 0xFF asks for none in particular.
class ORVANTA_EXPORT IConfigurable {
public:
    virtual ~IConfigurable() = default;

    // Appends the distinct, non-empty classification texts of the parameters.
    virtual void classifications(std::vector<std::wstring>& out) const = 0;
    // Appends the descriptions of the parameters a user of the given level may see, in ascending id.
    virtual void configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                                  UserAccessLevel level, std::uint8_t index) const = 0;
    // The parameter stored under the key (exact text); empty when there is none.
    virtual std::shared_ptr<IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                 std::uint8_t index) const = 0;
};

} // namespace ORVANTA_CMN
