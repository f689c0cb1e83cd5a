/*
 * Builds the buttons that produce output tokens, each a caption paired with an action that runs
 * later. The factories open no dialog themselves: each action owns copies of its settings, so it
 * stays valid after the factory has returned, and constructs a fresh dialog on every call. An
 * action returns nothing when its dialog ends with anything but OK. The field buttons turn the
 * numbers chosen into a token through FillTokenPattern, while the delay and byte dialogs deliver a
 * finished token.
 */
#include "plugins/framework/TokenButtons.h"

#include "plugins/framework/OutputDialogs.h"

#include "platform/ui/UiDefs.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace ui = platform::ui;

std::wstring FillTokenPattern(const std::wstring& pattern, int first, int second, int third) {
    wchar_t text[256];
    // Arguments the pattern does not use are ignored, so one call serves patterns with one, two or
    // three numbers. A result that does not fit in 256 characters with its terminator makes
    // swprintf return a negative value, which gives an empty text.
    const int written = std::swprintf(text, std::size(text), pattern.c_str(), first, second, third);
    return written < 0 ? std::wstring() : std::wstring(text, std::size_t(written));
}

TokenButton TextTokenButton(std::wstring caption, std::wstring field, int lowestWidth, int highestWidth,
                            std::wstring pattern) {
    return {std::move(caption), [=]() -> std::optional<std::wstring> {
                COutputDataFormatDlg dialog(field, lowestWidth, highestWidth, -1, 0, false);
                if (dialog.DoModal() != ui::IDOK)
                    return std::nullopt;
                // The width goes in twice, as minimum width and as precision: "%%%d.%ds" with 12
                // gives "%12.12s".
                return FillTokenPattern(pattern, dialog.width, dialog.width);
            }};
}

TokenButton IntegerTokenButton(std::wstring caption, std::wstring field, int lowestWidth, int highestWidth,
                               std::wstring pattern) {
    return {std::move(caption), [=]() -> std::optional<std::wstring> {
                COutputDataFormatDlg dialog(field, lowestWidth, highestWidth, -1, 0, false);
                if (dialog.DoModal() != ui::IDOK)
                    return std::nullopt;
                return FillTokenPattern(pattern, dialog.width);
            }};
}

TokenButton NumberTokenButton(std::wstring caption, std::wstring field, std::wstring decimalPattern,
                              std::wstring significantPattern, bool significantPreset, int presetPrecision) {
    return {std::move(caption), [=]() -> std::optional<std::wstring> {
                COutputDataFormatDlg dialog(field, 0, 10, 0, 6, significantPreset);
                // Set before DoModal so that the dialog opens with it; afterwards the same member
                // holds the choice.
                dialog.precision = presetPrecision;
                if (dialog.DoModal() != ui::IDOK)
                    return std::nullopt;
                const bool significant = dialog.significantFigures && !significantPattern.empty();
                return FillTokenPattern(significant ? significantPattern : decimalPattern, dialog.width,
                                        dialog.precision);
            }};
}

TokenButton FixedTokenButton(std::wstring caption, std::wstring text) {
    // With no dialog to cancel, this action always returns a text.
    return {std::move(caption), [text]() -> std::optional<std::wstring> { return text; }};
}

TokenButton DelayTokenButton(std::wstring caption, std::wstring delayFormat) {
    return {std::move(caption), [delayFormat]() -> std::optional<std::wstring> {
                CDelayConfigDlg dialog(delayFormat);
                if (dialog.DoModal() != ui::IDOK)
                    return std::nullopt;
                return dialog.token;
            }};
}

TokenButton AsciiTokenButton(std::wstring caption) {
    return {std::move(caption), []() -> std::optional<std::wstring> {
                CRawByteOutput dialog;
                if (dialog.DoModal() != ui::IDOK)
                    return std::nullopt;
                return dialog.token;
            }};
}

TokenButton SpaceTokenButton(std::wstring caption, std::wstring field) {
    return {std::move(caption), [field]() -> std::optional<std::wstring> {
                COutputDataFormatDlg dialog(field, 1, 50, -1, 0, false);
                if (dialog.DoModal() != ui::IDOK)
                    return std::nullopt;
                // A negative width would become a huge count when converted to size_t, so it is
                // raised to 0 first.
                return std::wstring(std::size_t(std::max(dialog.width, 0)), L' ');
            }};
}

TokenButton NoTokenButton() {
    return {};
}
