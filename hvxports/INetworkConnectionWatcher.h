#pragma once

#include <string>

namespace HVXCMN {

class HVXTCPServerConnection;

// How a connection of a TCP server port tells its port what happens to it. Called on the
// connection's strand; the calls of one connection come in order. Internal to the port library.
class INetworkConnectionWatcher {
public:
    virtual ~INetworkConnectionWatcher() = default;
    // Input of a logged-in connection, the bytes as they were read. The watcher calls the
    // connection's inputDelivered with their number once it has dealt with them.
    virtual void onNetworkDataReceived(const std::wstring& connectionKey, HVXTCPServerConnection& connection,
                                       std::string bytes) = 0;
    // Whether the input of all connections together is over the watcher's bound: a connection then
    // stops reading until resumeInput.
    virtual bool queuedInputOverBound() const = 0;
    // The login has completed with this client address; comes before the connection's first input.
    // False refuses it: the connection is closed without being told "READY".
    virtual bool onNetworkLoggedIn(const std::wstring& connectionKey, const std::wstring& clientAddress) = 0;
    // A wrong password came over the connection. True when the connection logs it: the first of a
    // run, whose count the watcher logs once the run has ended.
    virtual bool onNetworkWrongPassword(const std::wstring& connectionKey) = 0;
    // The connection has ended (the peer closed, a failure, a refused login, or closed by the port).
    // Once per connection, last of its calls; never for a connection closed after the port stopped.
    virtual void onNetworkConnectionEnded(const std::wstring& connectionKey,
                                          const HVXTCPServerConnection& connection, bool wasLoggedIn) = 0;
};

} // namespace HVXCMN
