#pragma once

#include <cstdint>
#include <string>

namespace HVXCMN {

// The login record of one connection of a TCP server port. Internal to the port library.
struct ConnectionInfo {
    std::wstring password;         // what the connection must send at the password prompt
    std::wstring clientAddress;    // the text the client gave at login; empty until then
    std::int32_t connectionID = 0; // position in the port's acceptance order, from 1
    bool passwordEnabled = true;   // the login starts with the password prompt
    bool loggedIn = false;         // "READY" has been sent
    bool invalidPassword = false;  // a wrong password came, and the login has not completed since
    bool disconnected = false;     // reading from the connection has failed
};

} // namespace HVXCMN
