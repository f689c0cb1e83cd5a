#pragma once

// Option words of the "Method" classification: appended, each after a TAB, to the classification
// text with which the test methods of a bath are listed. Given alone: only the renamable methods,
// only the others (the null method and the check standard), every method but the null method; the
// last keeps the null method where another word would leave it out. Read-only after load.

#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

ORVANTA_EXPORT extern const std::wstring USER_DEFINABLE_METHODS;
ORVANTA_EXPORT extern const std::wstring NON_USER_DEFINABLE_METHODS;
ORVANTA_EXPORT extern const std::wstring REMOVE_NULL_METHOD;
ORVANTA_EXPORT extern const std::wstring INCLUDE_NULL_METHOD;

} // namespace KV_COMMON
