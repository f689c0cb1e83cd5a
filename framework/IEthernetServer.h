#pragma once

#include "hvxports/IPortTalker.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace ORVANTA_CMN {

// The host side of the networked instruments: one TCP server port shared by every instrument
// client, with at most one message outstanding per instrument address. Its IPortWatcher face
// receives the port's input; its IPortTalker face takes polling texts from the instrument search.
class ORVANTA_EXPORT IEthernetServer : public HVXCMN::IPortWatcher, public HVXCMN::IPortTalker {
public:
    ~IEthernetServer() override = default;

    // Records an address the instrument search found (duplicates are kept).
    virtual void addFoundInstrument(unsigned address) = 0;
    // Receives every complete reply from now on; null stops that. Must not call back into the server.
    virtual void assignPollingRecipient(HVXCMN::IPortWatcher* recipient) = 0;
    // Stops the server's thread, leaves the port and forgets its clients and the instruments found; a
    // second call does nothing. A later start serves anew.
    virtual void cleanUp() = 0;
    // The client id ("address,port") of the first client registered for the address; empty if none.
    virtual std::wstring getConnectedClientID(unsigned address) const = 0;
    virtual std::int64_t getDefaultPollingTimeoutInterval() const = 0;
    virtual std::int64_t getDefaultTimeoutInterval() const = 0;
    virtual unsigned getNumberOfPolledInstruments() const = 0;
    virtual std::int64_t getPollingTimeoutInterval() const = 0;
    virtual std::int64_t getTimeoutInterval() const = 0;
    virtual bool instrumentFound(unsigned address) const = 0;
    // Queues the command for the client of that address; its reply goes to the watcher. False, and
    // nothing queued, when no client has registered the address.
    virtual bool sendDataToInstrument(const std::wstring& text, unsigned address,
                                      HVXCMN::IPortWatcher* watcher) = 0;
    // Whether the server has started (its port open) and not been cleaned up since.
    virtual bool serverInitialized() const = 0;
    // Both ignore values below 100 ms.
    virtual void setPollingTimeoutInterval(std::int64_t intervalMs) = 0;
    virtual void setTimeoutInterval(std::int64_t intervalMs) = 0;
    // Opens the TCP server port of that name with the server as its watcher; does nothing while it is
    // started already.
    virtual void start(const std::wstring& portName, unsigned watcherAddress) = 0;
    // Returns once the address no longer awaits a reply to an earlier message, or that wait has run out.
    virtual void WaitForResponse(unsigned address) = 0;
    // The watcher is never called again once this returns: its queued messages are dropped, and a
    // reply being handed to it is waited for (unless this is called from within that call).
    virtual void removeResponseWatcher(HVXCMN::IPortWatcher* watcher) = 0;
};

} // namespace ORVANTA_CMN
