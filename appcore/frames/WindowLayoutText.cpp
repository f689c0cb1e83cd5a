/*
 * Keeps window layouts as registry strings and takes their text apart again. readWindowLayout and
 * writeWindowLayout move a whole value; windowLayoutLines cuts it into lines and leadingInt reads
 * a number from a piece of text. No state is kept between calls.
 */
#include "appcore/frames/WindowLayoutText.h"

#include "platform/system/Registry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwctype>

namespace reg = platform::registry;

namespace APPCORE {

namespace {

constexpr std::wstring_view kProductKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";

} // namespace

bool readWindowLayout(std::wstring_view valueName, std::size_t maxLength, std::wstring& text) {
    reg::UniqueKey key;
    if (reg::openKey(reg::kLocalMachine, kProductKey, reg::kKeyAllAccess, key.out()) != reg::kSuccess)
        return false;
    std::uint32_t type = 0;
    // The first query passes no buffer and only learns type and size, so an oversized value is
    // refused before memory is taken for it.
    std::uint32_t size = 0;
    // UTF-16 with its terminator: two bytes a character.
    if (reg::queryValue(key.get(), valueName, &type, nullptr, &size) != reg::kSuccess ||
        type != reg::kString || size > (maxLength + 1) * 2)
        return false;
    std::vector<std::uint8_t> data(size);
    if (reg::queryValue(key.get(), valueName, &type, data.data(), &size) != reg::kSuccess)
        return false;
    text = reg::fromRegistryText(data.data(), size);
    return true;
}

bool writeWindowLayout(std::wstring_view valueName, const std::wstring& text) {
    reg::UniqueKey key;
    if (reg::openKey(reg::kLocalMachine, kProductKey, reg::kKeyAllAccess, key.out()) != reg::kSuccess)
        return false;
    const auto data = reg::toRegistryText(text);
    return reg::setValue(key.get(), valueName, reg::kString, data.data(),
                         static_cast<std::uint32_t>(data.size())) == reg::kSuccess;
}

std::vector<std::wstring> windowLayoutLines(const std::wstring& text, int maxLines) {
    std::vector<std::wstring> lines;
    // Empty lines count: "a\n\nb" gives "a" and "", and the unended "b" is dropped. A maxLines of
    // 0 or less gives none.
    for (std::size_t start = 0; static_cast<int>(lines.size()) < maxLines;) {
        const std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int leadingInt(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    // Capping at INT_MAX + 1 keeps long input from overflowing, yet lets "-2147483648" through
    // exactly; the clamp below brings a positive 2147483648 down to 2147483647.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), static_cast<long long>(INT_MAX) + 1);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace APPCORE
