#pragma once

#include <cstdint>

namespace ORVANTA_CMN {

// How privileged a user must be to see a parameter; an ordinal compared as an integer. A parameter is
// listed for a requested level when its own level is at most that level. The grids let users below
// security level 50 edit level 0 and the others levels 0 and 2; levels 1 and 3 are never editable.
enum UserAccessLevel : std::uint32_t {
    UserAccessLevel0 = 0,
    UserAccessLevel1 = 1,
    UserAccessLevel2 = 2,
    UserAccessLevel3 = 3,
};

} // namespace ORVANTA_CMN
