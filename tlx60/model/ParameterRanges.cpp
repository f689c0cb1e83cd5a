/*
 * Turns numeric limits into a minimum text and a maximum text, by a stream for reals, where the
 * number of decimals matters, and by std::to_wstring for integers.
 */
#include "tlx60/model/ParameterRanges.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace TLX60 {

namespace {

std::wstring fixed(unsigned decimals, double value) {
    std::wostringstream stream;
    stream.imbue(std::locale());
    stream << std::fixed << std::setprecision(int(decimals)) << value;
    return stream.str();
}

} // namespace

std::vector<std::wstring> makeRealRange(unsigned decimals, double minimum, double maximum) {
    return {fixed(decimals, minimum), fixed(decimals, maximum)};
}

std::vector<std::wstring> makeUInt8Range(std::uint8_t minimum, std::uint8_t maximum) {
    // The arguments promote to int, so 36 becomes "36" and not the character with code 36.
    return {std::to_wstring(minimum), std::to_wstring(maximum)};
}

std::vector<std::wstring> makeUInt16Range(std::uint16_t maximum) {
    return {L"0", std::to_wstring(maximum)};
}

} // namespace TLX60
