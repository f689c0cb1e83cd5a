#include "framework/EthernetServerCommunicationsInterface.h"

#include "framework/IEthernetServer.h"

#include <utility>

namespace ORVANTA_CMN {

namespace {

constexpr const wchar_t* kPortOptions = L"128000,n,8,1,0";

// The instrument's address at the server: its address text as a hexadecimal number ("B" is 11).
std::optional<unsigned> serverAddress(const std::wstring& addressText) {
    if (addressText.empty() || addressText.size() > 7)
        return std::nullopt;
    unsigned value = 0;
    for (wchar_t c : addressText) {
        unsigned digit = 0;
        if (c >= L'0' && c <= L'9')
            digit = unsigned(c - L'0');
        else if (c >= L'A' && c <= L'F')
            digit = unsigned(c - L'A') + 10;
        else if (c >= L'a' && c <= L'f')
            digit = unsigned(c - L'a') + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

std::shared_ptr<ICommunicationsInterface>
EthernetServerCommunicationsInterface::create(std::shared_ptr<ICommandResponseClient> client,
                                              InstrumentSignature signature, unsigned statusReplyLength,
                                              IEthernetServer* server) {
    const bool connect = client != nullptr;
    std::shared_ptr<EthernetServerCommunicationsInterface> link(
        new EthernetServerCommunicationsInterface(std::move(client), signature, statusReplyLength, server));
    if (connect)
        link->ConnectToPort();
    return link;
}

EthernetServerCommunicationsInterface::EthernetServerCommunicationsInterface(
    std::shared_ptr<ICommandResponseClient> client, const InstrumentSignature& signature,
    unsigned statusReplyLength, IEthernetServer* server)
    : CommunicationsInterface(std::move(client), signature, statusReplyLength, nullptr), m_server(server),
      m_serverAddress(serverAddress(signature.addressText)) {}

EthernetServerCommunicationsInterface::~EthernetServerCommunicationsInterface() {
    disconnect();
    // The server keeps this link's watcher with the message last sent; a reply arriving after this
    // link is gone must not reach it.
    if (m_server)
        m_server->removeResponseWatcher(portWatcher());
}

std::wstring EthernetServerCommunicationsInterface::GetPortOptions(const std::wstring&) {
    return kPortOptions;
}

void EthernetServerCommunicationsInterface::SendOutput(const std::wstring& text) {
    if (!m_server || !m_serverAddress)
        return;
    m_server->WaitForResponse(*m_serverAddress);
    // False only when no client serves the address yet; the exchange then ends by time-out.
    m_server->sendDataToInstrument(text, *m_serverAddress, portWatcher());
}

} // namespace ORVANTA_CMN
