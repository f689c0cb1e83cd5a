/*
 * Joins two indexes into comma-separated text and splits such text back into numbers, one for each
 * piece between commas.
 */
#include "framework/ActionContext.h"

#include <cwctype>

namespace ORVANTA_CMN {

namespace {

// Read as an unsigned 16-bit number whose low 8 bits are kept, so "300" stands for 44.
std::uint8_t parsePiece(const std::wstring& piece) {
    std::size_t at = 0;
    while (at < piece.size() && std::iswspace(static_cast<wint_t>(piece[at])))
        ++at;
    if (at == piece.size() || piece[at] < L'0' || piece[at] > L'9')
        return ActionContext::kNone;
    // Wrapping at 16 bits leaves the low 8 bits right: "65541" wraps to 5 and gives 5. Reading
    // stops at the first character that is no digit, so "5x" gives 5 too.
    std::uint16_t value = 0;
    for (; at < piece.size() && piece[at] >= L'0' && piece[at] <= L'9'; ++at)
        value = static_cast<std::uint16_t>(value * 10 + (piece[at] - L'0'));
    return static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

std::wstring ActionContext::make(std::uint8_t element, std::uint8_t sample) {
    return std::to_wstring(element) + L',' + std::to_wstring(sample);
}

std::vector<std::uint8_t> ActionContext::parse(const std::wstring& text) {
    std::vector<std::uint8_t> numbers;
    if (text.empty())
        return numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(L',', start);
        // For the last piece comma is npos and the length runs past the end, which substr cuts to
        // the rest. "3," gives 3 and kNone.
        numbers.push_back(parsePiece(text.substr(start, comma - start)));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return numbers;
}

} // namespace ORVANTA_CMN
