#pragma once

// The emulated TLX62's answers to the host's configuration queries ("Q" lines other than "QST"):
// each reads the persistent model and sends one reply line, "-", the address, the query's echo and
// the data in upper-case hexadecimal. A query whose data cannot be read sends nothing and answers
// its own error code with level 1; a code not in the table answers {0x8001, 1}.

#include "tlx60/emulator/CommandResult.h"
#include "tlx60/emulator/ModelKey.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

class InOut62;

// Handed to every query; built with the line input and output.
struct QueryContext {
    std::shared_ptr<ModelKey> modelKey;
    char address = '0';
    InOut62* inOut = nullptr; // sends the reply; not owned
};

// Runs on the emulator thread. `code` is the query's two letters, first letter times 256 plus the second.
ORVANTA_EXPORT E_TLX60::CommandResult respondToQuery(const QueryContext& context, std::uint16_t code);

} // namespace E_TLX62
