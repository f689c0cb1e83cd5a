#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// The context text an action runs in: comma-separated decimal numbers, the element index first and
// the sample index second ("0,5": element 0, sample 5). Each number keeps its low 8 bits; a missing
// number means none (kNone).
class ORVANTA_EXPORT ActionContext {
public:
    static constexpr std::uint8_t kNone = 0xFF;

    // "<element>,<sample>" in decimal.
    static std::wstring make(std::uint8_t element, std::uint8_t sample);
    // The numbers of the text in order; an empty text gives none. A piece that does not start with a
    // decimal digit (after blanks) stands for kNone, so the pieces after it keep their places.
    static std::vector<std::uint8_t> parse(const std::wstring& text);
};

} // namespace ORVANTA_CMN
