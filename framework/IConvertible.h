#pragma once

#include "framework/IConverter.h"
#include "platform/system/Export.h"

#include <memory>

namespace ORVANTA_CMN {

template <class T> class ORVANTA_EXPORT IConvertible {
public:
    virtual ~IConvertible() = default;

    // The item keeps the converter (shared, not copied); an empty pointer switches conversion off.
    virtual void assignConverter(std::shared_ptr<IConverter<T>> converter) = 0;
};

} // namespace ORVANTA_CMN
