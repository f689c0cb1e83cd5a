/*
 * Resolves an element's tube in two steps: its parameter gives a type number, and the caller's
 * factory turns that number into a tube type. A missing parameter or an unusable number ends the
 * search with an empty pointer, which the Veltra check treats as "no".
 */
#include "tlx60/driver/ElementTubeType.h"

#include "framework/DataItem.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "kincore/IKVTubeTypeFactory.h"
#include "kincore/ITubeType.h"

#include <cwchar>
#include <limits>
#include <optional>
#include <string>

namespace TLX60 {

namespace {

const std::wstring kTubeTypeKey = L"Tube Type";
const std::wstring kVeltra = L"Veltra";

// The type number: the item's 16-bit value, or its text when it keeps the number otherwise.
std::optional<std::uint16_t> tubeTypeNumber(const ORVANTA_CMN::IConfigParameter& parameter) {
    // The typed value is taken directly when the parameter has one, so the text parsing below is
    // just the fallback.
    if (const auto* item = dynamic_cast<const ORVANTA_CMN::DataItem<std::uint16_t>*>(&parameter))
        return item->getValue();
    const std::wstring text = parameter.toString(std::wstring());
    wchar_t* end = nullptr;
    const unsigned long number = std::wcstoul(text.c_str(), &end, 10);
    // Empty text would otherwise parse as type 0. "12a" fails because parsing stops at the "a",
    // and 70000 fails because the cast below would wrap it to 4464.
    if (text.empty() || *end != L'\0' || number > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    return std::uint16_t(number);
}

} // namespace

std::shared_ptr<KV_COMMON::ITubeType> ElementTubeType::find(const ORVANTA_CMN::IConfigurable& instrument,
                                                            std::uint8_t element,
                                                            KV_COMMON::IKVTubeTypeFactory& tubeTypes) {
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter =
        instrument.getConfigParameter(kTubeTypeKey, element);
    if (!parameter)
        return nullptr;
    const std::optional<std::uint16_t> number = tubeTypeNumber(*parameter);
    if (!number)
        return nullptr;
    return tubeTypes.createTubeType(*number);
}

bool ElementTubeType::isVeltra(const ORVANTA_CMN::IConfigurable& instrument, std::uint8_t element,
                               KV_COMMON::IKVTubeTypeFactory& tubeTypes) {
    const std::shared_ptr<KV_COMMON::ITubeType> tubeType = find(instrument, element, tubeTypes);
    // A substring match, so an internal name with more text around "Veltra" counts too.
    return tubeType && tubeType->description().internalName().find(kVeltra) != std::wstring::npos;
}

} // namespace TLX60
