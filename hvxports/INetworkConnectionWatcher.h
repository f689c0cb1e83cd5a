#pragma once

#include <string>

namespace HVXCMN {

// How a connection of a TCP server port hands its input on once it has logged in. Called on the
// connection's I/O thread; pieces of one connection come in order. Internal to the port library.
class INetworkConnectionWatcher {
public:
    virtual ~INetworkConnectionWatcher() = default;
    virtual void onNetworkDataReceived(const std::wstring& connectionKey, const std::wstring& text) = 0;
};

} // namespace HVXCMN
