#pragma once

// An edit for a number: it takes a keystroke (digit, minus sign, decimal separator, Backspace,
// Delete) only when the text stays a number strictly between the minimum and the maximum, with at
// most the given digits before and after the separator (the user's, platform/system/UserNumbers.h). A
// minus sign goes only at the start and only when the minimum is negative; no separator when
// decimals is 0. Other characters are refused with a beep. Text set by the program or pasted is not
// filtered. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CEdit.h"

#include <string>

namespace platform::ui {

class ORVANTA_EXPORT CNumberEdit : public CEdit {
public:
    CNumberEdit(unsigned char integerDigits, unsigned char decimals, double minimum, double maximum);

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

    // The limits, for the classes that let their users change them.
    unsigned char m_integerDigits;
    unsigned char m_decimals;
    double m_maximum;
    double m_minimum;

private:
    // Whether the character may replace the selection [start, end) of the text.
    bool accepts(wchar_t ch, const std::wstring& text, int start, int end) const;
    bool acceptsBackspace(const std::wstring& text, int start, int end) const;
    bool acceptsDigit(wchar_t ch, const std::wstring& text, int start, int end) const;
    bool insideRange(const std::wstring& text) const;
};

} // namespace platform::ui
