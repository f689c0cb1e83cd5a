#include "tlx60gui/TLX62Finder.h"

#include "appcore/instruments/SearchStop.h"
#include "hvxports/IPortTalker.h"
#include "utilities/IClockSleeper.h"
#include "utilities/ProcessClock.h"

#include <chrono>

namespace TLX_62 {

namespace {

constexpr wchar_t kPacketStart = L'-';
constexpr wchar_t kPacketEnd = L'\r';
constexpr wchar_t kModelCode[] = L"LX62";

} // namespace

TLX62Finder::TLX62Finder(std::int64_t responseTimeout) : m_responseTimeout(responseTimeout) {}

TLX62Finder::~TLX62Finder() = default;

void TLX62Finder::searchForInstrument(HVXCMN::IPortTalker& talker, ORVANTA_CMN::InstrumentAddress address,
                                      std::shared_ptr<HVXCMN::IPortSimulatedDevice> device) {
    // Made before the probe goes out: a manual clock then waits for this thread to sleep.
    const std::shared_ptr<HVXCMN::IClock> clock = HVXCMN::processClock();
    const std::unique_ptr<HVXCMN::IClockSleeper> sleeper = clock->makeSleeper();
    {
        std::lock_guard lock(m_mutex);
        m_currentAddress = address;
        m_found = false;
        m_state = 0;
        m_sleeper = sleeper.get();
    }
    struct ForgetSleeper {
        TLX62Finder& finder;
        ~ForgetSleeper() {
            std::lock_guard lock(finder.m_mutex);
            finder.m_sleeper = nullptr;
        }
    } forget{*this};
    // The wait ends at once when the instrument search is asked to stop.
    const APPCORE::SearchStop::Registration stop = APPCORE::SearchStop::onStop([&sleeper] { sleeper->wake(); });
    const std::wstring probe = L"/" + std::wstring(1, wchar_t(address)) + L"QMT\r";
    if (!talker.sendOutput(probe, device, false))
        return;
    // Waits for a good reply, never longer than twice the time-out: a wake-up without one (a reply of
    // another address) goes on waiting.
    const HVXCMN::IClock::TimePoint deadline = clock->now() + std::chrono::milliseconds(2 * m_responseTimeout);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_found)
                return;
        }
        if (APPCORE::SearchStop::requested() || clock->now() >= deadline || !sleeper->sleepUntil(deadline))
            return;
    }
}

bool TLX62Finder::instrumentFound() const {
    std::lock_guard lock(m_mutex);
    return m_found;
}

std::wstring TLX62Finder::getResponsePacket() const {
    std::lock_guard lock(m_mutex);
    return m_packet;
}

void TLX62Finder::responseRetrieved() {
    std::lock_guard lock(m_mutex);
    m_packet.clear();
    m_found = false;
    m_state = 0;
}

void TLX62Finder::onNewInput(const std::wstring& input) {
    std::lock_guard lock(m_mutex);
    for (wchar_t c : input) {
        if (m_state == kHolding)
            break;
        if (m_state == 0) {
            if (c == kPacketStart) {
                m_state = 1;
                m_packet.clear();
            }
        } else if (c != kPacketEnd) {
            m_packet += c;
            if (m_packet.size() > PACKET_SIZE) {
                m_packet.clear();
                m_found = false;
            }
        } else if (GoodPacket()) {
            // Kept until it is read: the port goes on delivering other instruments' replies.
            m_found = true;
            m_state = kHolding;
            if (m_sleeper)
                m_sleeper->wake();
        } else {
            m_packet.clear();
            m_state = 0;
        }
    }
}

bool TLX62Finder::IsResponsePacket(const std::wstring& packet) const {
    return packet.size() >= 4 && packet[0] == wchar_t(m_currentAddress) && packet.compare(1, 3, L"QMT") == 0;
}

bool TLX62Finder::GoodPacket() const {
    // The signature is read from the version's place onwards: a packet that ends before it is none.
    return m_packet.size() >= kShortestGoodPacket && IsResponsePacket(m_packet) &&
           m_packet.compare(4, 4, kModelCode) == 0;
}

} // namespace TLX_62
