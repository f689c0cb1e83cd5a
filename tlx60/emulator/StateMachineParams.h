#pragma once

#include "tlx60/emulator/ErrorEntry.h"

#include <cstdint>
#include <vector>

namespace E_TLX60 {
class IStateController;
}

namespace E_TLX62 {

class Instrument;

// What every procedure and each of its states is built with. Nothing is owned.
struct StateMachineParams {
    Instrument* instrument = nullptr;
    // The bath's controller: receives the published progress and the end of the procedure.
    E_TLX60::IStateController* controller = nullptr;
    // Where a procedure that ends with an error leaves {code, level}.
    E_TLX60::ErrorQueue* errorQueue = nullptr;
    std::int32_t bath = 0; // 0 left, 1 right
    // The decoded argument bytes of the command that started the procedure.
    std::vector<std::uint8_t> parameterBytes;
};

} // namespace E_TLX62
