#pragma once

#include "appcore/OwningPointerArray.h"
#include "appcore/Sample.h"

// Samples read from or handed to the sample archive; owns them.
class ArrayOfSamples : public OwningPointerArray<Sample> {};
