#pragma once

#include "tlx60/emulator/CommandInterpreter.h"
#include "tlx60/emulator/CommandResult.h"
#include "tlx60/emulator/ErrorEntry.h"
#include "tlx60/emulator/InputOutput.h"
#include "tlx60/emulator/ModelKey.h"
#include "tlx60/emulator/QueryResponders.h"
#include "tlx60/emulator/StatusRecord.h"

#include <memory>
#include <mutex>
#include <string>

namespace E_TLX62 {

class EmulatorContext;

// The emulated TLX62's line handling: "C" lines go to the command table (but for "CE", which clears
// the current error, and "CM", which sets the control mode on a local channel), "Q" lines to the
// query responders (but for "QST", answered here with the 84-byte status record). Every line but a
// "Q" line is answered with the status reply.
//
// The first refusal becomes the current error in the status record; later ones wait in the error
// queue, as do the errors of ended procedures, and show one at a time after each "CE". While the
// channel's own mode differs from the context's control mode no error is recorded.
//
// Used on the emulator thread; the context and the queue belong to the caller and outlive this.
class ORVANTA_EXPORT InOut62 : public E_TLX60::InputOutput {
public:
    InOut62(char address, EmulatorContext* context, E_TLX60::ErrorQueue* errorQueue,
            std::shared_ptr<ModelKey> modelKey, std::int32_t ownMode);
    ~InOut62() override;

    void processLine(const std::string& line) override;
    // Rebuilds the status record from the instrument and the controllers, then shows the oldest
    // queued error when none is current.
    void update() override;

    // "-", the address, "QST" and the status record in hexadecimal; counts the reply.
    void sendStatus();
    // Returns 0.
    std::uint16_t clearError();

private:
    E_TLX60::CommandResult handleCommand(const std::string& line, std::int32_t ownMode, std::int32_t controlMode);
    E_TLX60::CommandResult handleQuery(const std::string& line);
    // Answers from now on at the address the model holds.
    void followStoredAddress();

    const std::shared_ptr<ModelKey> m_modelKey;
    const CommandContext m_commandContext;
    const QueryContext m_queryContext;
    EmulatorContext* const m_context;
    std::mutex m_statusMutex;
    StatusRecord m_status;
    E_TLX60::ErrorQueue* const m_errorQueue;
};

} // namespace E_TLX62
