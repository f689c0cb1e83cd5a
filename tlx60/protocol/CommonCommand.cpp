/*
 * Holds what the commands share: address, code, client and a map of configuration parameters, plus
 * the means to list them, look them up and read them as checked values. A derived command fills
 * the map through parameters(), then calls the typed getters and passes the encoded field to
 * FormatCommand. The getters share FindParameter for the lookup and type test; the numeric ones
 * then use CheckRange, while the text getter checks its length itself. A failed lookup or check
 * throws before a value is returned, so no line is built from it.
 */
#include "tlx60/protocol/CommonCommand.h"

#include "framework/BoolDataItem.h"
#include "framework/ICommandClient.h"
#include "framework/NumericDataItems.h"
#include "framework/WStringDataItem.h"
#include "tlx60/protocol/FirmwareFrame.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <algorithm>
#include <locale>
#include <optional>
#include <sstream>

namespace ORVANTA_CMN {

namespace {

// Range limits are stored as texts written under the classic locale.
std::optional<double> parseLimit(const std::wstring& text) {
    // The classic locale keeps the decimal point a point whatever the program's locale is. Only
    // the leading number is read, and text after it is ignored.
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    // No number at the start means no limit, and the callers then leave that side unchecked.
    if (!(stream >> value))
        return std::nullopt;
    return value;
}

std::string narrow(const std::wstring& text) {
    return HVXCMN::WStringToString(text);
}

} // namespace

CommonCommand::CommonCommand(const std::wstring& addressText, const std::wstring& code,
                             std::shared_ptr<ICommandClient> client)
    : m_addressText(addressText), m_commandClient(std::move(client)), m_code(code) {}

CommonCommand::~CommonCommand() = default;

const std::wstring& CommonCommand::commandType() {
    return m_code;
}

std::shared_ptr<ICommandClient> CommonCommand::commandClient() {
    return m_commandClient;
}

void CommonCommand::setCommandClient(std::shared_ptr<ICommandClient> client) {
    m_commandClient = std::move(client);
}

// Deliberately empty so that commands without a context can be handed one; CommonKVCommand
// overrides it to collect the bytes.
void CommonCommand::applyContext(const std::wstring&) {}

// Works from the configParameters listing, so an override of that method in a derived command also
// decides what appears here. The search covers the whole of out, so a classification the caller
// already put there is not added again.
void CommonCommand::classifications(std::vector<std::wstring>& out) const {
    std::vector<ItemDescription> listed;
    configParameters(listed, std::wstring(), UserAccessLevel0, 0);
    for (const ItemDescription& description : listed) {
        if (!description.classification.empty() &&
            std::find(out.begin(), out.end(), description.classification) == out.end())
            out.push_back(description.classification);
    }
}

void CommonCommand::configParameters(std::vector<ItemDescription>& out, const std::wstring&,
                                     UserAccessLevel level, std::uint8_t) const {
    // The raw pointers stay valid because the map keeps its shared pointers during this const
    // call. Null entries and those above the access level are left out.
    std::vector<const IConfigParameter*> listed;
    for (const auto& [key, parameter] : m_parameters)
        if (parameter && parameter->userAccessLevel() <= level)
            listed.push_back(parameter.get());
    // The stable sort leaves parameters with equal ids in the order the map gave them; a plain
    // sort could list them differently.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const IConfigParameter* a, const IConfigParameter* b) { return a->id() < b->id(); });
    for (const IConfigParameter* parameter : listed)
        out.push_back(parameter->itemDescription());
}

std::shared_ptr<IConfigParameter> CommonCommand::getConfigParameter(const std::wstring& key,
                                                                    std::uint8_t) const {
    // An unknown key gives null rather than an exception; FindParameter turns that into one. The
    // index plays no part in the lookup.
    const auto found = m_parameters.find(key);
    return found == m_parameters.end() ? nullptr : found->second;
}

std::wstring CommonCommand::FormatCommand(std::wstring_view kindAndCode, const std::wstring& field) const {
    return TLX60::FormatHostLine(m_addressText, kindAndCode, field);
}

// Casting a null pointer gives null again, so a missing parameter and one of another type end in
// the same exception. The lookup is virtual, so a derived class that overrides getConfigParameter
// also changes what the getters read.
template <class Item> std::shared_ptr<Item> CommonCommand::FindParameter(const std::wstring& name) const {
    const auto item = std::dynamic_pointer_cast<Item>(getConfigParameter(name, 0));
    if (!item)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("ORVANTA_CMN::CommonCommand : command '" +
                                                                  narrow(m_code) + "' has no parameter '" +
                                                                  narrow(name) + "' of the kind it sends."));
    return item;
}

// Applies only to range items with at least two acceptable values, taking the first as minimum and
// the last as maximum, both inclusive. With limits "1" and "10", 10 passes and 11 throws. For
// other items the acceptable values are not treated as bounds.
void CommonCommand::CheckRange(const IConfigParameter& parameter, double value) const {
    const std::vector<std::wstring>& limits = parameter.acceptableValues();
    if (parameter.uiType() != UITypeRange || limits.size() < 2)
        return;
    const std::optional<double> minimum = parseLimit(limits.front());
    const std::optional<double> maximum = parseLimit(limits.back());
    if ((minimum && value < *minimum) || (maximum && value > *maximum))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "ORVANTA_CMN::CommonCommand : parameter '" + narrow(parameter.itemDescription().key) +
            "' of command '" + narrow(m_code) + "' is " + std::to_string(value) + ", outside [" +
            narrow(limits.front()) + ", " + narrow(limits.back()) + "]."));
}

// The stored item must be exactly a UINT8DataItem; a wider numeric item is refused, not narrowed.
// The other numeric getters follow the same steps with their own item type.
std::uint8_t CommonCommand::GetUINT8Parameter(const std::wstring& name) const {
    const auto item = FindParameter<UINT8DataItem>(name);
    CheckRange(*item, item->getValue());
    return item->getValue();
}

std::int16_t CommonCommand::GetINT16Parameter(const std::wstring& name) const {
    const auto item = FindParameter<INT16DataItem>(name);
    CheckRange(*item, item->getValue());
    return item->getValue();
}

std::uint16_t CommonCommand::GetUINT16Parameter(const std::wstring& name) const {
    const auto item = FindParameter<UINT16DataItem>(name);
    CheckRange(*item, item->getValue());
    return item->getValue();
}

// A flag has no range, so only its presence and type are checked.
bool CommonCommand::GetBoolParameter(const std::wstring& name) const {
    return FindParameter<BoolDataItem>(name)->getValue();
}

double CommonCommand::GetDoubleParameter(const std::wstring& name) const {
    const auto item = FindParameter<DoubleDataItem>(name);
    CheckRange(*item, item->getValue());
    return item->getValue();
}

std::wstring CommonCommand::GetWStringParameter(const std::wstring& name) const {
    const auto item = FindParameter<WStringDataItem>(name);
    std::wstring value = item->getValue();
    // The first acceptable value of a text item is its maximum length; empty means no limit.
    const std::vector<std::wstring>& limits = item->acceptableValues();
    if (!limits.empty()) {
        const std::optional<double> maximum = parseLimit(limits.front());
        // The maximum itself is allowed: with a limit of "20", 20 characters pass and 21 throw.
        // The count is in wchar_t units, and a limit that cannot be read leaves the length
        // unchecked.
        if (maximum && double(value.size()) > *maximum)
            BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
                "ORVANTA_CMN::CommonCommand : parameter '" + narrow(name) + "' of command '" +
                narrow(m_code) + "' holds " + std::to_string(value.size()) + " characters, at most " +
                narrow(limits.front()) + " allowed."));
    }
    return value;
}

} // namespace ORVANTA_CMN
