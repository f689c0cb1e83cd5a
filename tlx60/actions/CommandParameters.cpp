/*
 * Writes values into the named parameters of a command. Each method asks whether the command is
 * configurable, looks the parameter up by name, and leaves without a change when either step
 * fails. Truth values and parameters of matching kinds pass as typed data, which avoids a detour
 * through text; copyValue uses text only when no kind matches.
 */
#include "tlx60/actions/CommandParameters.h"

#include "framework/BoolDataItem.h"
#include "framework/DataItem.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IConvertibleParameter.h"
#include "framework/IInstrumentCommand.h"

namespace TLX60 {

namespace {

// Copies the value when both parameters hold a T.
template <class T>
bool copyAs(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& source,
            const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& target) {
    // The cast gives null for another type, so false means that T does not fit both sides and the
    // caller can try the next type.
    const auto from = std::dynamic_pointer_cast<ORVANTA_CMN::DataItem<T>>(source);
    const auto to = std::dynamic_pointer_cast<ORVANTA_CMN::DataItem<T>>(target);
    if (!from || !to)
        return false;
    to->setDataValue(from->getValue());
    return true;
}

} // namespace

void CommandParameters::setText(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command,
                                const std::wstring& name, const std::wstring& value) {
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    if (!configurable)
        return;
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter =
        configurable->getConfigParameter(name, 0);
    if (!parameter)
        return;
    // The true tells the converter that the text is in display units; copyValue passes false to
    // toString to get stored units.
    if (const auto convertible = std::dynamic_pointer_cast<ORVANTA_CMN::IConvertibleParameter>(parameter))
        convertible->setValue(true, value, false);
    else
        parameter->setValue(value, false);
}

bool CommandParameters::setBool(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command,
                                const std::wstring& name, bool value) {
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    if (!configurable)
        return false;
    // A missing parameter and one of another kind both end as null here, so a single test covers
    // them.
    const auto item =
        std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(configurable->getConfigParameter(name, 0));
    if (!item)
        return false;
    item->setDataValue(value);
    return true;
}

void CommandParameters::copyValue(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& source,
                                  const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command,
                                  const std::wstring& name) {
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
    if (!source || !configurable)
        return;
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> target = configurable->getConfigParameter(name, 0);
    if (!target)
        return;
    // The chain stops at the first type that both sides hold. A 16-bit source and a 32-bit target
    // share none, so their value goes on to the text path below.
    if (copyAs<bool>(source, target) || copyAs<std::int16_t>(source, target) ||
        copyAs<std::uint16_t>(source, target) || copyAs<std::uint8_t>(source, target) ||
        copyAs<std::int32_t>(source, target) || copyAs<std::uint32_t>(source, target) ||
        copyAs<double>(source, target) || copyAs<float>(source, target) ||
        copyAs<std::wstring>(source, target))
        return;
    // The source's text is taken in stored units and set on the target without its converter;
    // display text could be read as a different quantity.
    const auto convertible = std::dynamic_pointer_cast<ORVANTA_CMN::IConvertibleParameter>(source);
    target->setValue(
        convertible ? convertible->toString(false, std::wstring()) : source->toString(std::wstring()), false);
}

} // namespace TLX60
