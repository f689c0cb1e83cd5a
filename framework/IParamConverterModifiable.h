#pragma once

#include "platform/system/Export.h"

#include <memory>

namespace ORVANTA_CMN {

class IConfigParameter;

// Implemented by converters that follow another parameter (a units choice) and by the items that
// hold them: after a parameter set was copied, the copies' converters are rebound to the copied
// units parameter instead of the source's.
class ORVANTA_EXPORT IParamConverterModifiable {
public:
    virtual ~IParamConverterModifiable() = default;

    virtual void reassignConverterDataItem(std::shared_ptr<IConfigParameter> parameter) = 0;
};

} // namespace ORVANTA_CMN
