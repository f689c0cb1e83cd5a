/*
 * Sends the model query to one address and gathers the reply character by character. The searching
 * thread waits on m_response while onNewInput, under the same mutex, fills m_packet and wakes it
 * once GoodPacket accepts the frame.
 */
#include "legacygui/LX41Finder.h"

#include "hvxports/IPortTalker.h"

#include <chrono>

namespace LX_41 {

void LX41Finder::searchForInstrument(HVXCMN::IPortTalker& talker, wchar_t address,
                                     const std::shared_ptr<HVXCMN::IPortSimulatedDevice>& device) {
    {
        // This lock must end before sendOutput: a talker may deliver the reply inside that call,
        // and onNewInput takes the same mutex.
        std::lock_guard lock(m_mutex);
        m_address = address;
        m_found = false;
    }
    if (!talker.sendOutput(std::wstring(L"/") + address + L"QMT\r", device, false))
        return;
    std::unique_lock lock(m_mutex);
    m_response.wait_for(lock, std::chrono::milliseconds(RESPONSE_TIMEOUT), [&] { return m_found; });
}

bool LX41Finder::instrumentFound() const {
    std::lock_guard lock(m_mutex);
    return m_found;
}

std::wstring LX41Finder::getResponsePacket() const {
    std::lock_guard lock(m_mutex);
    return m_packet;
}

void LX41Finder::responseRetrieved() {
    std::lock_guard lock(m_mutex);
    m_packet.clear();
    m_found = false;
}

bool LX41Finder::GoodPacket() const {
    // In "1QMTLX41DH", index 0 is the address and 4 to 7 the model code; "QMT" is not compared.
    // The length test comes first to keep both reads in range.
    return m_packet.size() >= 8 && m_packet[0] == m_address && m_packet.compare(4, 4, L"LX41") == 0;
}

void LX41Finder::onNewInput(const std::wstring& input) {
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
                // The 26th character empties the packet; m_inFrame stays set until the CR.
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
