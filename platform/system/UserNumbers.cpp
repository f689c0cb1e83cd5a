#include "platform/system/UserNumbers.h"

#include <charconv>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform::numbers {

namespace {

thread_local int t_storedTextDepth = 0;

// The name the user's settings give the numeric category, POSIX order; empty for none.
std::string numericLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

// Named locales are built once each: building one reads the system's locale files.
std::locale namedLocale(const std::string& name) {
    if (name.empty() || name == "C" || name == "POSIX")
        return std::locale::classic();
    static std::mutex mutex;
    static std::map<std::string, std::locale> built;
    std::lock_guard lock(mutex);
    if (const auto found = built.find(name); found != built.end())
        return found->second;
    std::locale locale = std::locale::classic();
    try {
        locale = std::locale(name.c_str());
    } catch (const std::runtime_error&) {
        // Not installed: numbers as in the classic locale.
    }
    return built.emplace(name, locale).first->second;
}

} // namespace

std::locale userLocale() {
    if (t_storedTextDepth > 0)
        return std::locale::classic();
    return namedLocale(numericLocaleName());
}

wchar_t userDecimalPoint() {
    return std::use_facet<std::numpunct<wchar_t>>(userLocale()).decimal_point();
}

bool fromUserText(std::wstring_view text, double& value, std::size_t* used) {
    const wchar_t point = userDecimalPoint();
    std::size_t start = 0;
    while (start < text.size() && std::iswspace(static_cast<wint_t>(text[start])))
        ++start;
    // The ASCII form of what may be a number: the user's separator becomes a full stop, and the
    // first character outside ASCII ends it.
    std::string ascii;
    bool plus = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == point)
            c = L'.';
        if (c <= 0 || c > 0x7F)
            break;
        if (i == start && c == L'+') {
            plus = true;
            continue;
        }
        ascii += static_cast<char>(c);
    }
    if (plus && !ascii.empty() && ascii.front() == '-')
        return false;
    double read = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), read);
    if (error != std::errc())
        return false;
    value = read;
    if (used)
        *used = start + (plus ? 1 : 0) + static_cast<std::size_t>(end - ascii.data());
    return true;
}

StoredTextScope::StoredTextScope() {
    ++t_storedTextDepth;
}

StoredTextScope::~StoredTextScope() {
    --t_storedTextDepth;
}

bool inStoredTextScope() {
    return t_storedTextDepth > 0;
}

} // namespace platform::numbers
