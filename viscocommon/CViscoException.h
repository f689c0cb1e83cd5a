#pragma once

// The exception family of the window-based code. Each member carries one error record; the
// subclasses add only their type, by which catch clauses tell failures apart.

#include "platform/system/Export.h"
#include "viscocommon/CException.h"
#include "viscocommon/ExceptionInfo.h"

class ORVANTA_EXPORT CViscoException : public CException {
public:
    CViscoException();
    explicit CViscoException(const ExceptionInfo& info);
    CViscoException(const CViscoException&);
    CViscoException& operator=(const CViscoException&);
    ~CViscoException() override;

    // "CViscoException" for every member of the family, which is how the family is recognised.
    // A null buffer, or one of 16 characters or fewer, is left untouched and gives false.
    bool GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext = nullptr) const override;

    // The carried record; callers may change it in place.
    virtual ExceptionInfo& getInfo();
    const ExceptionInfo& getInfo() const { return m_info; }

    const char* what() const noexcept override;

private:
    ExceptionInfo m_info;
};
