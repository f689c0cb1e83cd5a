#pragma once

// The emulated TLX62's command table: "C" lines other than the line channel's own "CE" and "CM".
// Each command's argument is checked for length (and its bath for existence) before any field is
// read; a command that fails the check, or is not in the table, answers {0x8000, 1} and does nothing.
// Commands write the persistent model, call the instrument, or start a procedure.

#include "tlx60/emulator/CommandResult.h"
#include "tlx60/emulator/ModelKey.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace E_TLX62 {

class EmulatorContext;

// Handed to every command; built with the line input and output.
struct CommandContext {
    // From which each command that touches the model builds its own transient model.
    std::shared_ptr<ModelKey> modelKey;
    EmulatorContext* context = nullptr; // not owned
};

// The table key of a two-letter code: "WP" is 0x5750.
constexpr std::uint16_t commandKey(char first, char second) {
    return std::uint16_t((std::uint8_t(first) << 8) | std::uint8_t(second));
}

// Runs one command on the emulator thread. `argument` is the line from its fourth character on.
ORVANTA_EXPORT E_TLX60::CommandResult executeCommand(const CommandContext& context, std::uint16_t key,
                                                     const std::string& argument);

// Sends the training of the bath's current tube at its current temperature from the model to the
// instrument: four voltages and four trip points, zero where the model has none.
ORVANTA_EXPORT void sendTubeTrainingLevels(std::int32_t bath, EmulatorContext& context);

} // namespace E_TLX62
