#pragma once

// A group's instruments, by position. Owns them.

#include "appcore/ViscometerInstrument.h"
#include "appcore/ViscometerPtrArray.h"

class ViscometerArray : public ViscometerPtrArray<ViscometerInstrument> {};
