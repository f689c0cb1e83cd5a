/*
 * Cuts characters off the end one at a time, measuring again with the dots added, until the text
 * fits the width.
 */
#include "platform/ui/TextFit.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace platform::ui {

std::wstring fitTextToWidth(const QFont& font, const std::wstring& text, int width) {
    static const std::wstring dots = L"...";
    const QFontMetrics metrics(font);
    auto extent = [&](const std::wstring& s) { return metrics.horizontalAdvance(QString::fromStdWString(s)); };
    if (extent(text) <= width)
        return text;
    std::wstring shortened = text;
    while (!shortened.empty()) {
        shortened.pop_back();
        if (!shortened.empty() && extent(shortened + dots) <= width)
            return shortened + dots;
    }
    // Also the result when the dots alone are wider than the width.
    return dots;
}

} // namespace platform::ui
