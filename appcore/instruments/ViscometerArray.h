#pragma once

// A group's instruments, by position. Owns them.

#include "appcore/instruments/ViscometerInstrument.h"
#include "appcore/instruments/ViscometerPtrArray.h"

class ViscometerArray : public ViscometerPtrArray<ViscometerInstrument> {};
