#pragma once

#include <string>

namespace HVXCMN {

class HVXTCPServerConnection;

// How a connection of a TCP server port tells its port what happens to it. Called on the
// connection's strand; the calls of one connection come in order. Internal to the port library.
class INetworkConnectionWatcher {
public:
    virtual ~INetworkConnectionWatcher() = default;
    // Input of a logged-in connection, as it was read. The watcher calls the connection's
    // inputDelivered with the text's length once it has dealt with it.
    virtual void onNetworkDataReceived(const std::wstring& connectionKey, HVXTCPServerConnection& connection,
                                       const std::wstring& text) = 0;
    // The login has completed with this client address; comes before the connection's first input.
    // False refuses it: the connection is closed without being told "READY".
    virtual bool onNetworkLoggedIn(const std::wstring& connectionKey, const std::wstring& clientAddress) = 0;
    // The connection has ended (the peer closed, a failure, a refused login, or closed by the port).
    // Once per connection, last of its calls; never for a connection closed after the port stopped.
    virtual void onNetworkConnectionEnded(const std::wstring& connectionKey,
                                          const HVXTCPServerConnection& connection, bool wasLoggedIn) = 0;
};

} // namespace HVXCMN
