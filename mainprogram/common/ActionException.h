#pragma once

#include "mainprogram/common/CViscoException.h"
#include "platform/system/Export.h"

// A failure of an instrument or an action, or an instrument that cannot be used now.
class ORVANTA_EXPORT ActionException : public CViscoException {
public:
    ActionException();
    explicit ActionException(const ExceptionInfo& info);
    ActionException(const ActionException&);
    ActionException& operator=(const ActionException&);
    ~ActionException() override;
};
