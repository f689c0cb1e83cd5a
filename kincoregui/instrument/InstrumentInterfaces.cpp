#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/instrument/ITestActionManager.h"

// The interfaces' type information lives in this library, so every module casts to the same type.
namespace KV_COMMONGUI {
namespace {
[[maybe_unused]] const std::type_info& instrumentType = typeid(IInterimViscometerInstrument);
[[maybe_unused]] const std::type_info& managerType = typeid(ITestActionManager);
} // namespace
} // namespace KV_COMMONGUI
