/*
 * Fetches named parameters from a configurable source and returns them as typed values for a
 * command line. Each typed method goes through read, which finds the parameter, insists on the
 * exact item type and then applies the limit check that suits the type. Failures end in refuse,
 * which throws, so a caller gets either a usable value or an exception. The only state is the
 * source reference, the owner code and the range flag, all fixed at construction.
 */
#include "tlx60/protocol/BlockParameterReader.h"

#include "framework/DataItem.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <locale>
#include <optional>
#include <sstream>
#include <type_traits>

namespace TLX60 {

namespace {

// Limits are plain digits or numbers written under the program's locale (real ranges); read the
// whole text under the program's locale first, then under the classic one.
std::optional<double> parseLimit(const std::wstring& text) {
    // Under a locale with a decimal comma, "0,5" is read in the first pass, while "0.5" is not
    // read whole there and gets its value from the classic pass.
    for (const std::locale& locale : {std::locale(), std::locale::classic()}) {
        std::wistringstream stream(text);
        stream.imbue(locale);
        double value = 0.0;
        // Requiring the end of the text after optional blanks rejects a partly read limit such as
        // "12x" instead of taking it as 12.
        if ((stream >> value) && (stream >> std::ws).eof())
            return value;
    }
    // The checks treat an unreadable limit as absent, so that side is left open.
    return std::nullopt;
}

} // namespace

BlockParameterReader::BlockParameterReader(const ORVANTA_CMN::IConfigurable& source, std::wstring owner,
                                           bool checkRanges)
    : m_source(source), m_owner(std::move(owner)), m_checkRanges(checkRanges) {}

// Must not return: find relies on the throw to never hand out null, and read relies on it before
// using the cast item.
void BlockParameterReader::refuse(const std::wstring& name, const std::string& why) const {
    BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
        "TLX60::BlockParameterReader : parameter '" + HVXCMN::WStringToString(name) + "' of command '" +
        HVXCMN::WStringToString(m_owner) + "' " + why));
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> BlockParameterReader::find(const std::wstring& name) const {
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = m_source.getConfigParameter(name, 0);
    if (!parameter)
        refuse(name, "is missing.");
    return parameter;
}

void BlockParameterReader::checkLimits(const ORVANTA_CMN::IConfigParameter& parameter, double value) const {
    const std::vector<std::wstring>& limits = parameter.acceptableValues();
    // Only the first and last entries count as limits, so fewer than two give no range to check.
    if (parameter.uiType() != ORVANTA_CMN::UITypeRange || limits.size() < 2)
        return;
    const std::optional<double> lowest = parseLimit(limits.front());
    const std::optional<double> highest = parseLimit(limits.back());
    // Both ends are inclusive: with limits "0" and "50", 50 passes and 51 is refused.
    if ((lowest && value < *lowest) || (highest && value > *highest))
        refuse(parameter.itemDescription().key, "is " + std::to_string(value) + ", outside [" +
                                                    HVXCMN::WStringToString(limits.front()) + ", " +
                                                    HVXCMN::WStringToString(limits.back()) + "].");
}

void BlockParameterReader::checkLength(const ORVANTA_CMN::IConfigParameter& parameter,
                                       const std::wstring& value) const {
    // A text item's first acceptable value is its maximum length; none means no limit.
    const std::vector<std::wstring>& limits = parameter.acceptableValues();
    if (limits.empty())
        return;
    const std::optional<double> maximum = parseLimit(limits.front());
    if (maximum && double(value.size()) > *maximum)
        refuse(parameter.itemDescription().key, "holds " + std::to_string(value.size()) +
                                                    " characters, at most " +
                                                    HVXCMN::WStringToString(limits.front()) + " allowed.");
}

// The cast matches the stored type exactly and nothing is converted: an 8-bit item asked for as
// 16-bit is refused. The local shared pointer keeps the parameter alive while the raw item pointer
// is in use.
template <class Value> Value BlockParameterReader::read(const std::wstring& name, bool checkRange) const {
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = find(name);
    const auto* item = dynamic_cast<const ORVANTA_CMN::DataItem<Value>*>(parameter.get());
    if (!item)
        refuse(name, "is not of the kind the command sends.");
    const Value value = item->getValue();
    // Chosen at compile time because a text has no conversion to double; a text is checked by
    // length, a number by value, and a flag not at all.
    if constexpr (std::is_same_v<Value, std::wstring>) {
        if (checkRange)
            checkLength(*parameter, value);
    } else if constexpr (!std::is_same_v<Value, bool>) {
        if (checkRange)
            checkLimits(*parameter, double(value));
    }
    return value;
}

std::uint8_t BlockParameterReader::uint8(const std::wstring& name) const {
    return read<std::uint8_t>(name, m_checkRanges);
}

std::uint16_t BlockParameterReader::uint16(const std::wstring& name) const {
    return read<std::uint16_t>(name, m_checkRanges);
}

std::uint32_t BlockParameterReader::uint32(const std::wstring& name) const {
    return read<std::uint32_t>(name, m_checkRanges);
}

bool BlockParameterReader::boolean(const std::wstring& name) const {
    return read<bool>(name, false);
}

float BlockParameterReader::single(const std::wstring& name) const {
    return read<float>(name, m_checkRanges);
}

double BlockParameterReader::real(const std::wstring& name) const {
    return read<double>(name, m_checkRanges);
}

std::wstring BlockParameterReader::text(const std::wstring& name) const {
    return read<std::wstring>(name, m_checkRanges);
}

// Passes true in place of m_checkRanges, so the item's limits apply even to a reader built without
// range checks.
std::uint16_t BlockParameterReader::uint16InRange(const std::wstring& name) const {
    return read<std::uint16_t>(name, true);
}

double BlockParameterReader::realInRange(const std::wstring& name) const {
    return read<double>(name, true);
}

double BlockParameterReader::realBetween(const std::wstring& name, double lowest, double highest) const {
    // The item's own limits are skipped here, so a value outside them still passes if it lies
    // between the given bounds.
    const double value = read<double>(name, false);
    // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(value >= lowest && value <= highest))
        refuse(name, "is " + std::to_string(value) + ", outside [" + std::to_string(lowest) + ", " +
                         std::to_string(highest) + "].");
    return value;
}

} // namespace TLX60
