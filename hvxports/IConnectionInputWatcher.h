#pragma once

#include "platform/system/Export.h"

#include <string>

namespace HVXCMN {

// A second face of a port watcher that serves several connections of a TCP server port and must
// know which connection a piece of input came from (a reply is taken only from the client that
// registered the instrument address, pieces of different connections are told apart). When a
// registered IPortWatcher also implements this interface the server port calls onConnectionInput
// in place of onNewInput, and tells it of logins and ends, on the same thread and under the same
// rules, in the order they happened for each connection.
class ORVANTA_EXPORT IConnectionInputWatcher {
public:
    virtual ~IConnectionInputWatcher() = default;
    // connectionKey: the connection's remote address as dotted text, a comma and its remote port.
    virtual void onConnectionInput(const std::wstring& connectionKey, const std::wstring& input) = 0;
    // A connection has completed its login with this client address; before any of its input.
    virtual void onConnectionLoggedIn(const std::wstring& /*connectionKey*/, const std::wstring& /*clientAddress*/) {}
    // A logged-in connection has ended and left the port's table; after all of its input.
    virtual void onConnectionEnded(const std::wstring& /*connectionKey*/) {}
};

} // namespace HVXCMN
