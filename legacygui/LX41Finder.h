#pragma once

// Asks one address on a port whether a TLX-41 answers: sends the model query ("/", address, "QMT",
// CR) and watches the port's input for the reply frame ("-" ... CR) whose packet starts with that
// address and carries "LX41" as its model code. A frame longer than PACKET_SIZE is dropped.
//
// Threads: searchForInstrument on the caller's thread, which waits on a condition variable until a
// good reply came or RESPONSE_TIMEOUT has passed (a failed send skips the wait); onNewInput on the
// port's reading thread.

#include "hvxports/IPortWatcher.h"
#include "platform/system/Export.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace HVXCMN {
class IPortSimulatedDevice;
class IPortTalker;
} // namespace HVXCMN

namespace LX_41 {

class ORVANTA_EXPORT LX41Finder : public HVXCMN::IPortWatcher {
public:
    static constexpr unsigned PACKET_SIZE = 25;
    static constexpr short RESPONSE_TIMEOUT = 500; // ms

    void searchForInstrument(HVXCMN::IPortTalker& talker, wchar_t address,
                             const std::shared_ptr<HVXCMN::IPortSimulatedDevice>& device = nullptr);
    bool instrumentFound() const;
    // The reply from the address character on, without "-" and CR.
    std::wstring getResponsePacket() const;
    // Empties the packet and clears the found flag.
    void responseRetrieved();
    void onNewInput(const std::wstring& input) override;

private:
    bool GoodPacket() const; // m_mutex held

    mutable std::mutex m_mutex;
    std::condition_variable m_response;
    bool m_inFrame = false;
    bool m_found = false;
    wchar_t m_address = L'0';
    std::wstring m_packet;
};

} // namespace LX_41
