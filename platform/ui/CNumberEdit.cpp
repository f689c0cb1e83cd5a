/*
 * Filters the keys of a number edit before they reach the text. OnChar and OnKeyDown read the
 * selection from the control, ask accepts or acceptsBackspace, and pass the key to CEdit only
 * after a yes. The checks are const and work on the text and selection handed to them, so a
 * refusal leaves the text as it was.
 */
#include "platform/ui/CNumberEdit.h"

#include "platform/system/UserNumbers.h"
#include "platform/ui/MessageBox.h"

namespace platform::ui {

namespace {

// The bell: a character the edit refuses.
constexpr UINT kRefused = 7;

wchar_t decimalSeparator() {
    return platform::numbers::userDecimalPoint();
}

int separatorPosition(const std::wstring& text, wchar_t separator) {
    const std::size_t at = text.find(separator);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

bool startsWithMinus(const std::wstring& text) {
    return !text.empty() && text.front() == L'-';
}

} // namespace

CNumberEdit::CNumberEdit(unsigned char integerDigits, unsigned char decimals, double minimum, double maximum)
    : m_integerDigits(integerDigits), m_decimals(decimals), m_maximum(maximum), m_minimum(minimum) {}

bool CNumberEdit::insideRange(const std::wstring& text) const {
    // Read as the user types it: what does not parse counts 0.
    double value = 0;
    platform::numbers::fromUserText(text, value);
    // Both ends are exclusive: with limits 0 and 100, 99 passes while 0 and 100 themselves do not.
    return m_minimum < value && value < m_maximum;
}

bool CNumberEdit::acceptsBackspace(const std::wstring& text, int s, int e) const {
    const int length = static_cast<int>(text.size());
    std::wstring candidate = text;
    if (s != e)
        candidate.erase(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
    else if (s > 0)
        candidate.erase(static_cast<std::size_t>(s - 1), 1);
    // Checked before the range, so that the edit can be emptied even when 0 is outside the limits.
    if (candidate.empty())
        return true;
    if (!insideRange(candidate))
        return false;
    const int d = separatorPosition(text, decimalSeparator());
    const bool removesSeparator = d >= 0 && (s == e ? s - 1 == d : (s <= d && d < e));
    if (!removesSeparator)
        return true;
    // Without the separator its decimals join the integer digits.
    int digits = s == e ? length - 1 : length + s - e;
    if (startsWithMinus(text) && !(s == 0 && e == 1))
        --digits;
    // With a point as separator, Backspace at caret 3 of "12.5" leaves "125": 4 - 1 = 3 digits, so
    // at least 3 integer digits must be allowed.
    return digits <= m_integerDigits;
}

bool CNumberEdit::acceptsDigit(wchar_t ch, const std::wstring& text, int s, int e) const {
    if (s == 0 && e == 0 && startsWithMinus(text))
        return false; // nothing goes before the sign
    if (!text.empty()) {
        const int length = static_cast<int>(text.size());
        const int d = separatorPosition(text, decimalSeparator());
        const int selected = e - s;
        // A digit after the separator uses up a decimal: with two decimals and the caret at the
        // end of "12.34", 5 - 2 - 1 - 0 = 2 has reached the limit and the digit is refused.
        // Selected decimals are about to go and do not count.
        if (d >= 0 && d < s) {
            if (length - d - 1 - selected >= m_decimals)
                return false;
        } else {
            // A selection over the separator joins what follows to the integer part, so the count
            // runs to the end of the text: with "2." selected in "12.5", 4 - 2 = 2 digits stay
            // beside the new one.
            const int end = (d < 0 || (s <= d && d < e)) ? length : d;
            int digits = end - selected;
            if (startsWithMinus(text) && !(s == 0 && e == 1))
                --digits;
            if (digits >= m_integerDigits)
                return false;
        }
    }
    const std::wstring candidate = text.substr(0, static_cast<std::size_t>(s)) + ch +
                                   text.substr(static_cast<std::size_t>(e));
    return insideRange(candidate);
}

bool CNumberEdit::accepts(wchar_t ch, const std::wstring& text, int s, int e) const {
    if (ch == L'-') {
        if (!(m_minimum < 0 && s == 0))
            return false;
        // Where a sign stands already, a new one is taken only when the selection covers the old
        // one and replaces it.
        return !(startsWithMinus(text) && e == 0); // the sign is there already and stays
    }
    if (ch == L'\b')
        return acceptsBackspace(text, s, e);
    if (ch >= L'0' && ch <= L'9')
        return acceptsDigit(ch, text, s, e);
    const wchar_t separator = decimalSeparator();
    if (ch != separator || m_decimals == 0)
        return false;
    const int d = separatorPosition(text, separator);
    return d < 0 || (s <= d && d < e);
}

void CNumberEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (!accepts(static_cast<wchar_t>(ch), GetWindowText(), start, end)) {
        CEdit::OnChar(kRefused, repeat, flags); // sounds the refusal
        return;
    }
    // One sign, however long the key was held.
    CEdit::OnChar(ch, ch == L'-' ? 1 : repeat, flags);
}

void CNumberEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key != VK_DELETE) {
        CEdit::OnKeyDown(key, repeat, flags);
        return;
    }
    // Delete works as a Backspace after the character it removes, under the same rules.
    const std::wstring text = GetWindowText();
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (start == end) {
        if (start >= static_cast<int>(text.size()))
            return; // nothing after the caret to delete
        // Puts the caret behind the character to delete, where a Backspace removes it; start and
        // end keep the old place for a refusal.
        SetSel(start + 1, start + 1);
    }
    int from = start;
    int to = end;
    GetSel(from, to);
    if (!acceptsBackspace(text, from, to)) {
        SetSel(start, end);
        MessageBeep(MB_OK);
        return;
    }
    CEdit::OnChar(L'\b', 1, flags);
}

} // namespace platform::ui
