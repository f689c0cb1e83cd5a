#pragma once

#include "appcore/common/OwningPointerArray.h"
#include "viscocommon/ExceptionInfo.h"

// Error records read from the error archive; owns them.
class ArrayOfExceptionInfo : public OwningPointerArray<ExceptionInfo> {};
