#pragma once

// For tests of what the user sees and types: LC_ALL set for the life of the object, as the user's
// regional settings would set it, and restored afterwards. scripts/setup installs the locale with
// a decimal comma.

#include <cstdlib>
#include <optional>
#include <string>

namespace platform::numbers::test {

constexpr char kDecimalCommaLocale[] = "fr_FR.UTF-8";

class UserLocaleScope {
public:
    explicit UserLocaleScope(const char* name) {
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
