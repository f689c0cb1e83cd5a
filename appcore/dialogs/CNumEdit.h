#pragma once

// An edit for a number: it takes a keystroke (digit, minus sign, decimal separator, Backspace,
// Delete) only when the text stays a number strictly between the minimum and the maximum, with at
// most the given digits before and after the separator (the user's, platform/system/UserNumbers.h). A
// minus sign goes only at the start and only when the minimum is negative; no separator when
// decimals is 0. Other characters are refused with a beep. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CEdit.h"

#include <string>

class ORVANTA_EXPORT CNumEdit : public platform::ui::CEdit {
public:
    CNumEdit(unsigned char integerDigits, unsigned char decimals, double minimum, double maximum);

protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    // Whether the character may replace the selection [start, end) of the text.
    bool accepts(wchar_t ch, const std::wstring& text, int start, int end) const;
    bool acceptsBackspace(const std::wstring& text, int start, int end) const;
    bool acceptsDigit(wchar_t ch, const std::wstring& text, int start, int end) const;
    bool insideRange(const std::wstring& text) const;

    unsigned char m_integerDigits;
    unsigned char m_decimals;
    double m_maximum;
    double m_minimum;
};
