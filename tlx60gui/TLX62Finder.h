#pragma once

#include "framework/InstrumentAddress.h"
#include "hvxports/IPortWatcher.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace HVXCMN {
class IClockSleeper;
class IPortSimulatedDevice;
class IPortTalker;
} // namespace HVXCMN

namespace TLX_62 {

// Asks one address on one port whether a TLX62 answers: sends the model query ("/", address, "QMT",
// CR) and watches the port's input for the reply ("-", packet, CR). A good packet is the probed
// address, "QMT", "LX62", two flag characters, five characters of firmware version and the serial
// number; one too short to hold the version is no answer. A good packet is kept, whatever input
// follows on the port, until the next search.
//
// Threads: searchForInstrument on the caller's thread, which waits until a good reply came, twice
// the response time-out has passed or the instrument search is asked to stop (APPCORE::SearchStop);
// onNewInput on the port's thread. The time-out runs on the process clock, the clock of the simulated
// port and its emulators: an emulator held by a manual clock is given its time, not real time.
class TLX62Finder : public HVXCMN::IPortWatcher {
public:
    // The longest packet kept; a longer one is dropped as it grows.
    static constexpr std::size_t PACKET_SIZE = 25;
    // Address, "QMT", model code, two flag characters, five characters of firmware version.
    static constexpr std::size_t kShortestGoodPacket = 15;

    explicit TLX62Finder(std::int64_t responseTimeout);
    ~TLX62Finder() override;

    void searchForInstrument(HVXCMN::IPortTalker& talker, ORVANTA_CMN::InstrumentAddress address,
                             std::shared_ptr<HVXCMN::IPortSimulatedDevice> device);
    bool instrumentFound() const;
    std::wstring getResponsePacket() const;
    // Empties the packet and clears the found flag.
    void responseRetrieved();

    void onNewInput(const std::wstring& input) override;

private:
    bool GoodPacket() const; // m_mutex held
    bool IsResponsePacket(const std::wstring& packet) const;

    mutable std::mutex m_mutex; // guards everything below
    HVXCMN::IClockSleeper* m_sleeper = nullptr; // the probe's wait, while it lasts
    static constexpr int kHolding = 2;
    int m_state = 0; // 0 looking for '-', 1 collecting, kHolding a good packet until the next search
    std::wstring m_packet;
    ORVANTA_CMN::InstrumentAddress m_currentAddress = ORVANTA_CMN::InstrumentAddress0;
    const std::int64_t m_responseTimeout;
    bool m_found = false;
};

} // namespace TLX_62
