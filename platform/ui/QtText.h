#pragma once

// The suite's wide texts as Qt strings (internal).

#include <QString>

#include <string_view>

namespace platform::ui {

inline QString toQ(std::wstring_view text) {
    return QString::fromWCharArray(text.data(), qsizetype(text.size()));
}

} // namespace platform::ui
