#pragma once

#include <chrono>
#include <string>

namespace HVXCMN {
class IPortWatcher;
}

namespace ORVANTA_CMN {

// One message of the Ethernet server and the state of its reply: an entry of the output queue, and
// the record of the message last sent to an instrument address.
struct EthernetResponseInfo {
    std::wstring commandText;       // as the caller gave it
    std::wstring message;           // the whole text for the TCP server port
    bool instrumentCommand = false; // false for a polling text
    std::chrono::microseconds timeout{0};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(); // when it was sent
    HVXCMN::IPortWatcher* responseWatcher = nullptr; // receives the reply; null for polling texts
    unsigned instrumentAddress = 0;
    std::wstring clientID; // the connection that carries it: when that ends, no reply can come
    bool awaitingReply = false;

    bool timedOut(std::chrono::steady_clock::time_point now) const { return now - start >= timeout; }
};

} // namespace ORVANTA_CMN
