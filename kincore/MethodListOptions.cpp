/*
 * Defines the shared option words; static initialisers in other source files cannot rely on them
 * being constructed yet.
 */
#include "kincore/MethodListOptions.h"

namespace KV_COMMON {

const std::wstring USER_DEFINABLE_METHODS = L"User Definable Methods";
const std::wstring NON_USER_DEFINABLE_METHODS = L"Non User Definable Methods";
const std::wstring REMOVE_NULL_METHOD = L"Remove Null Method";
const std::wstring INCLUDE_NULL_METHOD = L"Include Null Method";

} // namespace KV_COMMON
