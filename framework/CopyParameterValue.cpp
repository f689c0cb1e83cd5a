/*
 * Tries each number kind and the truth value in turn, and the first kind that both parameters hold
 * moves the raw value across and ends the call. If none fits, the value travels as text through
 * setValue.
 */
#include "framework/CopyParameterValue.h"

#include "framework/DataItem.h"
#include "framework/IConfigParameter.h"
#include "framework/IConvertibleParameter.h"
#include "platform/system/UserNumbers.h"

#include <cstdint>
#include <string>

namespace ORVANTA_CMN {

namespace {

// The dynamic casts match the exact type only: an int16 source and an int32 target give false and
// leave the target untouched.
template <class T> bool copyAs(const IConfigParameter& source, IConfigParameter& target) {
    const auto* from = dynamic_cast<const DataItem<T>*>(&source);
    auto* to = dynamic_cast<DataItem<T>*>(&target);
    if (!from || !to)
        return false;
    to->setDataValue(from->getValue());
    return true;
}

} // namespace

void CopyParameterValue(const IConfigParameter& source, IConfigParameter& target) {
    if (copyAs<bool>(source, target) || copyAs<std::int8_t>(source, target) ||
        copyAs<std::uint8_t>(source, target) || copyAs<std::int16_t>(source, target) ||
        copyAs<std::uint16_t>(source, target) || copyAs<std::int32_t>(source, target) ||
        copyAs<std::uint32_t>(source, target) || copyAs<float>(source, target) ||
        copyAs<double>(source, target))
        return;
    // Texts (a method name, say) and mixed kinds: the stored form reads back whatever the settings.
    const platform::numbers::StoredTextScope stored;
    // Both the making and the reading of the text must stay inside the scope above.
    const auto* convertible = dynamic_cast<const IConvertibleParameter*>(&source);
    target.setValue(convertible ? convertible->toString(false, std::wstring()) : source.toString(std::wstring()),
                    false);
}

} // namespace ORVANTA_CMN
