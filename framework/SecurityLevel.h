#pragma once

#include <cstdint>

namespace ORVANTA_CMN {

// The logged-in user's security level; nobody logged in counts as a technician. Stored in the users
// table and compared as a number.
enum SecurityLevel : std::int32_t {
    SecurityLevelTechnician = 10,
    SecurityLevelManager = 50,
    SecurityLevelService = 100,
};

} // namespace ORVANTA_CMN
