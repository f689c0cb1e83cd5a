#pragma once

#include "hvxports/HVXPortType.h"

#include <memory>
#include <string>

namespace HVXCMN {

class IPort;

// A new port of that kind whose name is its identity (and, by kind, its address); null for a kind
// the library does not build. Every port returned also implements IPortTalker. Internal.
std::unique_ptr<IPort> makePort(const std::wstring& name, HVXPortType type);

} // namespace HVXCMN
