#pragma once

// The instrument manager's groups; the instrument modules append the groups they create. Owns them.

#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerPtrArray.h"

class ViscometerGroupArray : public ViscometerPtrArray<ViscometerGroup> {};
