/*
 * The constructor only hands its four limits on to CNumberEdit, unchanged.
 */
#include "uictrls/NumEdit.h"

namespace HVXCMN {

NumEdit::NumEdit(unsigned char magnitude, unsigned char precision, double minValue, double maxValue)
    : CNumberEdit(magnitude, precision, minValue, maxValue) {}

} // namespace HVXCMN
