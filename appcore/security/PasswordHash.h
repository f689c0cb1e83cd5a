#pragma once

// Passwords of the Users table and of the service credential are kept as salted slow hashes
// (Argon2id, in libsodium's self-describing string form), never as the text the user typed.
// Passwords compare without regard to letter case: the text is upper-cased before it is hashed or
// checked. Any thread.

#include "platform/system/Export.h"

#include <string>
#include <string_view>

namespace APPCORE {

class ORVANTA_EXPORT PasswordHash {
public:
    PasswordHash() = delete;

    // The password as it is compared: upper-cased.
    static std::wstring upperCased(std::wstring_view password);
    // A new salted hash of the upper-cased password. Throws std::bad_alloc when the hash's working
    // memory cannot be had.
    static std::wstring hash(std::wstring_view password);
    // Whether the stored text is a hash made by hash() (as opposed to a password kept in the clear
    // by an older version of the program).
    static bool isHash(std::wstring_view stored);
    // Whether the password matches the stored hash; false for anything that is not a hash.
    static bool verify(std::wstring_view stored, std::wstring_view password);

    // Tests only: true makes new hashes use the lowest work factors, so that a test stays fast.
    static void useMinimalCostForTests(bool minimal);
};

} // namespace APPCORE
