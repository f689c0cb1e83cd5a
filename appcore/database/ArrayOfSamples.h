#pragma once

#include "appcore/common/OwningPointerArray.h"
#include "appcore/database/Sample.h"

// Samples read from or handed to the sample archive; owns them.
class ArrayOfSamples : public OwningPointerArray<Sample> {};
