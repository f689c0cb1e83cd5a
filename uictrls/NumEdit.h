#pragma once

// The library's number edit: keystrokes are let through only while the text stays a number with at
// most magnitude integer digits and precision decimals, strictly between minValue and maxValue (the
// filter is the window layer's, platform/ui/CNumberEdit.h; the decimal point is the user's). The
// limits act on typing only. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CNumberEdit.h"

namespace HVXCMN {

class ORVANTA_EXPORT NumEdit : public platform::ui::CNumberEdit {
public:
    explicit NumEdit(unsigned char magnitude = 1, unsigned char precision = 1, double minValue = 0.0,
                     double maxValue = 10.0);
    ~NumEdit() override = default;

    unsigned char magnitude() const { return m_integerDigits; }
    void magnitude(unsigned char value) { m_integerDigits = value; }
    unsigned char precision() const { return m_decimals; }
    void precision(unsigned char value) { m_decimals = value; }
    double minValue() const { return m_minimum; }
    void minValue(double value) { m_minimum = value; }
    double maxValue() const { return m_maximum; }
    void maxValue(double value) { m_maximum = value; }
};

} // namespace HVXCMN
