/*
 * Supplies the root's answer for exceptions without a description: an empty text, help context 0
 * and false.
 */
#include "viscocommon/CException.h"

CException::~CException() = default;

bool CException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    if (buffer && maxChars > 0)
        buffer[0] = L'\0';
    return false;
}

const char* CException::what() const noexcept {
    return "CException";
}
