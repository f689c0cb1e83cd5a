/*
 * Moves the by-value arguments into the members; all five are strings, so arguments given in the
 * wrong order still compile.
 */
#include "framework/ItemDescription.h"

#include <utility>

namespace ORVANTA_CMN {

ItemDescription::ItemDescription(std::wstring classification, std::wstring description,
                                 std::wstring classificationLabel, std::wstring key, std::wstring label)
    : classification(std::move(classification)), description(std::move(description)),
      classificationLabel(std::move(classificationLabel)), key(std::move(key)), label(std::move(label)) {}

} // namespace ORVANTA_CMN
