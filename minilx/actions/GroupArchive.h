#pragma once

// The MiniLX group's named configurations are the legacy-protocol groups' (legacy core).

#include "legacy/actions/GroupArchive.h"

namespace MINI_LX {

using GroupArchive = LX_41::GroupArchive;

} // namespace MINI_LX
