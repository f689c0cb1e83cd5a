#pragma once

// The instrument manager's groups; the instrument modules append the groups they create. Owns them.

#include "appcore/ViscometerGroup.h"
#include "appcore/ViscometerPtrArray.h"

class ViscometerGroupArray : public ViscometerPtrArray<ViscometerGroup> {};
