#pragma once

#include "platform/system/Export.h"

#include <utility>

namespace ORVANTA_CMN {

// The value holder of every item, a base separate from DataParameter. getValue and setDataValue
// give owners raw access: no conversion, no check, no notification of friends.
template <class T> class ORVANTA_EXPORT DataItem {
public:
    // Numbers 0, truth value false, text empty.
    DataItem() : m_value() {}
    explicit DataItem(T value) : m_value(std::move(value)) {}
    DataItem(const DataItem&) = default;
    DataItem& operator=(const DataItem&) = default;
    virtual ~DataItem() = default;

    T getValue() const { return m_value; }
    void setDataValue(T value) { m_value = std::move(value); }

private:
    T m_value;
};

} // namespace ORVANTA_CMN
