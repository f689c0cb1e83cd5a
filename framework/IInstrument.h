#pragma once

#include "framework/IConfigurableWithCopy.h"
#include "framework/InstrumentSignature.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {

class ICommandClient;
class IErrorLogger;
class IInstrumentCommand;
class IInstrumentErrorClient;
class IInstrumentStatusClient;

// An instrument as the actions see it; implemented by the instrument drivers. Element index: one
// independently working part of the instrument (a bath), 0xFF for none. Implementations guard their
// client lists and busy flags themselves: every operation may be called from action threads, the
// link's threads and the user-interface thread. The instrument must outlive the actions made for it.
class ORVANTA_EXPORT IInstrument : public IConfigurableWithCopy {
public:
    // Stops what the element is doing; may come while a command of the same action is outstanding.
    // The reply to the abort command goes to the given client.
    virtual void abort(std::uint8_t element, std::shared_ptr<ICommandClient> client) = 0;
    // Registers the client for instrument errors (a second registration of the same client is
    // ignored) and returns the instrument's error logger. Between this and removeErrorClient the
    // instrument may call the client from any thread.
    virtual std::shared_ptr<IErrorLogger> addErrorClient(std::shared_ptr<IInstrumentErrorClient> client) = 0;
    virtual void addStatusClient(std::shared_ptr<IInstrumentStatusClient> client) = 0;
    virtual bool busy(std::uint8_t element) const = 0;
    // Releases what the instrument holds before it is destroyed.
    virtual void cleanUp() = 0;
    // The instrument's identity, as a copy: its address can change while it is in use
    // (IAddressChangeable).
    virtual InstrumentSignature instrumentSignature() const = 0;
    virtual std::wstring instrumentType() const = 0;
    virtual bool isSimulated() const = 0;
    virtual void removeErrorClient(std::shared_ptr<IInstrumentErrorClient> client) = 0;
    virtual void removeStatusClient(std::shared_ptr<IInstrumentStatusClient> client) = 0;
    // Hands the command to the instrument's communication link and returns at once.
    virtual void sendCommand(std::shared_ptr<IInstrumentCommand> command) = 0;
    virtual void setBusyFlag(bool busy, std::uint8_t element) = 0;
    // The status poll period in ms; a command action sleeps twice this long after each reply.
    virtual std::int64_t statusQueryInterval() const = 0;
    // The name the user gave the instrument.
    virtual std::wstring userID() const = 0;
};

} // namespace ORVANTA_CMN
