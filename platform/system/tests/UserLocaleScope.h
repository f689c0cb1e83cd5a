#pragma once

// For tests of what the user sees and types: LC_ALL set for the life of the object, as the user's
// regional settings would set it, and restored afterwards. scripts/setup installs the locale with
// a decimal comma.

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::numbers::test {

constexpr char kDecimalCommaLocale[] = "fr_FR.UTF-8";

// Every test that sets the locale with a decimal comma asks for it here first: without it a locale
// silently falls back on the classic one, and the test fails on its numbers or passes on a point.
// Missing, it throws, which fails the test with this text.
inline void requireDecimalCommaLocale() {
    if (const locale_t installed = ::newlocale(LC_ALL_MASK, kDecimalCommaLocale, nullptr)) {
        ::freelocale(installed);
        return;
    }
    throw std::runtime_error(std::string("the locale ") + kDecimalCommaLocale +
                             " is not installed: run scripts/setup --test, or as root add the line \"" +
                             kDecimalCommaLocale + " UTF-8\" to /etc/locale.gen and run locale-gen");
}

class UserLocaleScope {
public:
    explicit UserLocaleScope(const char* name) {
        if (std::strcmp(name, kDecimalCommaLocale) == 0)
            requireDecimalCommaLocale();
        if (const char* previous = std::getenv("LC_ALL"))
            m_previous = previous;
        ::setenv("LC_ALL", name, 1);
    }
    UserLocaleScope(const UserLocaleScope&) = delete;
    UserLocaleScope& operator=(const UserLocaleScope&) = delete;
    ~UserLocaleScope() {
        if (m_previous)
            ::setenv("LC_ALL", m_previous->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> m_previous;
};

} // namespace platform::numbers::test
