#pragma once

#include "platform/system/Export.h"
#include "viscocommon/CViscoException.h"

// A failure of an instrument or an action, or an instrument that cannot be used now.
class ORVANTA_EXPORT ActionException : public CViscoException {
public:
    ActionException();
    explicit ActionException(const ExceptionInfo& info);
    ActionException(const ActionException&);
    ActionException& operator=(const ActionException&);
    ~ActionException() override;
};
