#pragma once

// An observer of the instrument manager: errors reported through it and changes of the groups.

#include "platform/system/Export.h"

class ExceptionInfo;
class ViscometerGroupArray;

class ORVANTA_EXPORT ViscometerArrayMonitor {
public:
    // The record belongs to the reporter and is valid only during the call, which comes on the
    // reporter's thread.
    virtual void onError(ExceptionInfo* record) = 0;
    virtual void onArrayChanged(ViscometerGroupArray* groups) = 0;
    virtual ~ViscometerArrayMonitor() = default;
};
