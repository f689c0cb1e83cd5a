/*
 * Probes an address and collects its reply on two threads that share the address, the packet and
 * the found flag under m_mutex. The searching thread sends the query and waits; the port's thread
 * gathers characters into a packet and wakes it when a matching one ends. The caller then reads
 * the packet and calls responseRetrieved, which empties it.
 */
#include "legacy/driver/LegacyFinder.h"

#include "appcore/instruments/SearchStop.h"
#include "hvxports/IPortTalker.h"

#include <chrono>

namespace LX_41 {

void LegacyFinder::searchForInstrument(HVXCMN::IPortTalker& talker, wchar_t address,
                                     const std::shared_ptr<HVXCMN::IPortSimulatedDevice>& device) {
    {
        // Set before the send, since a reply can come at once and is checked against this address.
        // The lock is let go for the send so that onNewInput can run.
        std::lock_guard lock(m_mutex);
        m_address = address;
        m_found = false;
    }
    if (!talker.sendOutput(std::wstring(L"/") + address + L"QMT\r", device, false))
        return;
    std::unique_lock lock(m_mutex);
    APPCORE::SearchStop::waitFor(lock, m_response, std::chrono::milliseconds(RESPONSE_TIMEOUT), [&] { return m_found; });
}

bool LegacyFinder::instrumentFound() const {
    std::lock_guard lock(m_mutex);
    return m_found;
}

std::wstring LegacyFinder::getResponsePacket() const {
    std::lock_guard lock(m_mutex);
    return m_packet;
}

void LegacyFinder::responseRetrieved() {
    std::lock_guard lock(m_mutex);
    m_packet.clear();
    m_found = false;
}

// In "3QMTLX41DH01.00" character 0 is the address and "LX41" starts at character 4. The length is
// tested first because compare throws when its start lies beyond the end.
bool LegacyFinder::GoodPacket() const {
    return m_packet.size() >= 8 && m_packet[0] == m_address && m_packet.compare(4, m_modelCode.size(), m_modelCode) == 0;
}

void LegacyFinder::onNewInput(const std::wstring& input) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        for (wchar_t c : input) {
            if (!m_inFrame) {
                if (c == L'-') {
                    m_inFrame = true;
                    m_packet.clear();
                }
            } else if (c == L'\r') {
                if (GoodPacket())
                    m_found = wake = true; // the packet is kept until it is taken
                else
                    m_inFrame = false;
            } else if (!m_found) {
                m_packet += c;
                if (m_packet.size() > PACKET_SIZE) {
                    m_packet.clear();
                    m_found = false;
                }
            }
        }
    }
    if (wake)
        m_response.notify_all();
}

} // namespace LX_41
