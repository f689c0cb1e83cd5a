#pragma once

// Asks one address on a port whether an instrument of a legacy-protocol model answers: sends the
// model query ("/", address, "QMT", CR) and watches the port's input for the reply frame ("-" ... CR)
// whose packet starts with that address and carries the finder's model code at characters 4 to 7
// ("LX41", "MLX1"). A frame longer than PACKET_SIZE is dropped.
//
// Threads: searchForInstrument on the caller's thread (the instrument manager's search thread),
// which waits on a condition variable until a good reply came, RESPONSE_TIMEOUT has passed or the
// search is asked to stop (a failed send skips the wait); onNewInput on the port's reading thread.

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

class ORVANTA_EXPORT LegacyFinder : public HVXCMN::IPortWatcher {
public:
    static constexpr unsigned PACKET_SIZE = 25;
    static constexpr short RESPONSE_TIMEOUT = 500; // ms

    explicit LegacyFinder(std::wstring modelCode) : m_modelCode(std::move(modelCode)) {}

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

    const std::wstring m_modelCode;
    mutable std::mutex m_mutex;
    std::condition_variable m_response;
    bool m_inFrame = false;
    bool m_found = false;
    wchar_t m_address = L'0';
    std::wstring m_packet;
};

// The TLX-41's finder.
class LX41Finder : public LegacyFinder {
public:
    LX41Finder() : LegacyFinder(L"LX41") {}
};

} // namespace LX_41
