#pragma once

// Root of the window-based libraries' and modules' exception classes. Exceptions are thrown by value and
// caught by const reference.

#include "platform/system/Export.h"

#include <exception>

class ORVANTA_EXPORT CException : public std::exception {
public:
    CException() = default;
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;
    ~CException() override;

    // Copies a description of the failure into buffer (maxChars wide characters including the
    // terminating zero) and returns true; the root class has none: it empties the buffer and
    // returns false. helpContext, when given, receives 0.
    virtual bool GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext = nullptr) const;

    const char* what() const noexcept override;
};
