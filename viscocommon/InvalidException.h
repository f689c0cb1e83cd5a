#pragma once

#include "platform/system/Export.h"
#include "viscocommon/CViscoException.h"

// A bad index or a missing object: past the end of a list, a missing library or entry point.
class ORVANTA_EXPORT InvalidException : public CViscoException {
public:
    InvalidException();
    explicit InvalidException(const ExceptionInfo& info);
    InvalidException(const InvalidException&);
    InvalidException& operator=(const InvalidException&);
    ~InvalidException() override;
};
