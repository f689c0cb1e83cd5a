#pragma once

#include "appcore/OwningPointerArray.h"
#include "mainprogram/common/ExceptionInfo.h"

// Error records read from the error archive; owns them.
class ArrayOfExceptionInfo : public OwningPointerArray<ExceptionInfo> {};
