#pragma once

#include "framework/CommunicationsInterface.h"
#include "platform/system/Export.h"

#include <memory>
#include <optional>
#include <string>

namespace ORVANTA_CMN {

class IEthernetServer;

// A link to a networked instrument through the Ethernet server, which shares one TCP server port
// among all of them. The instrument's address text is its address at the server, read as the
// hexadecimal digit it is; a link whose address text is no hexadecimal number sends nothing, so its
// exchanges end by time-out. The baud rate counted for time-outs is 128,000.
class ORVANTA_EXPORT EthernetServerCommunicationsInterface : public CommunicationsInterface {
public:
    // The server is not owned and must outlive the link.
    static std::shared_ptr<ICommunicationsInterface> create(std::shared_ptr<ICommandResponseClient> client,
                                                            InstrumentSignature signature,
                                                            unsigned statusReplyLength,
                                                            IEthernetServer* server);

    ~EthernetServerCommunicationsInterface() override;

protected:
    EthernetServerCommunicationsInterface(std::shared_ptr<ICommandResponseClient> client,
                                          const InstrumentSignature& signature, unsigned statusReplyLength,
                                          IEthernetServer* server);

    std::wstring GetPortOptions(const std::wstring& portName) override;
    // Waits until the server no longer awaits an earlier reply from the instrument, then hands it the
    // text; the reply comes back through portWatcher.
    void SendOutput(const std::wstring& text) override;

private:
    IEthernetServer* const m_server;
    const std::optional<unsigned> m_serverAddress;
};

} // namespace ORVANTA_CMN
