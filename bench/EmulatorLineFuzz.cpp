// Fuzz target for the emulated TLX62's line input: framing, the status reply, the command
// table's length and bath checks, the field decoders, the query responders and the starters. Each
// input is fed byte by byte, followed by a carriage return; the procedures are stepped and the status
// refreshed after it, as the emulator's loop does. A malformed reply, or one at another address than
// the emulator answers at, aborts.
//
// Run:
//   tlx60_emulator_line_fuzz -runs=100000 <scratch folder> bench/fuzz/corpus/tlx60_emulator_line_fuzz
// (built with clang it is a libFuzzer program: it adds what it finds to the first folder, and takes
// its own flags too)
// (ORVANTA_HOME defaults to a fresh temporary folder, removed at the end; the emulator's store lives
// there.)

#include "tlx60/emulator/EmulatorContext.h"
#include "tlx60/emulator/InOut62.h"
#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/ModelKey.h"
#include "tlx60/emulator/SimulatedInstrument.h"

#include "hvxports/ISimulatorDataRecipient.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Replies carry the address the emulator answers at when it sends them; a "SA" line moves it for
// the lines after it.
class CheckingRecipient : public HVXCMN::ISimulatorDataRecipient {
public:
    explicit CheckingRecipient(const E_TLX62::InOut62& inOut) : m_inOut(inOut) {}

    void write(const std::string& bytes) override {
        const char address = m_inOut.address();
        if (bytes.size() < 6 || bytes[0] != '-' || bytes[1] != address || bytes.back() != '\r') {
            std::fprintf(stderr, "malformed reply: %s\n", bytes.c_str());
            std::abort();
        }
        if (bytes.compare(2, 3, "QST") == 0 && bytes.size() != 5 + 168 + 1) {
            std::fprintf(stderr, "malformed status reply: %s\n", bytes.c_str());
            std::abort();
        }
    }

private:
    const E_TLX62::InOut62& m_inOut;
};

struct Emulator {
    Emulator()
        : clock(std::make_shared<E_TLX62::ManualClock>()),
          key(std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0'))),
          instrument(key, clock),
          context(instrument, queue, E_TLX62::EmulatorContext::kRemoteMode),
          inOut('0', &context, &queue, key, E_TLX62::EmulatorContext::kRemoteMode), recipient(inOut) {
        inOut.setRecipient(&recipient);
    }

    std::shared_ptr<E_TLX62::ManualClock> clock;
    std::shared_ptr<E_TLX62::ModelKey> key;
    E_TLX62::SimulatedInstrument instrument;
    E_TLX60::ErrorQueue queue;
    E_TLX62::EmulatorContext context;
    E_TLX62::InOut62 inOut;
    CheckingRecipient recipient;
};

void send(Emulator& emulator, const std::string& line) {
    for (char c : line)
        emulator.inOut.receiveByte(std::uint8_t(c));
}

Emulator* g_emulator = nullptr;
std::string g_scratchHome; // made by this run, for the emulator's store

void removeScratchHome() {
    std::error_code ignored;
    std::filesystem::remove_all(g_scratchHome, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::getenv("ORVANTA_HOME")) {
        std::string folder = (std::filesystem::temp_directory_path() / "emulator-fuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        ::setenv("ORVANTA_HOME", folder.c_str(), 1);
        g_scratchHome = folder;
        std::atexit(removeScratchHome);
    }
    // Lives for the whole run: the fuzzer never returns to tear it down.
    g_emulator = new Emulator;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Emulator& emulator = *g_emulator;
    for (std::size_t i = 0; i < size; ++i)
        emulator.inOut.receiveByte(data[i]);
    emulator.inOut.receiveByte('\r');
    emulator.context.stepControllers();
    emulator.clock->settle();
    emulator.inOut.update();
    // Back at address 0 with the error cleared, so that later inputs are recorded and answered alike
    // whatever this one did.
    send(emulator, std::string("/") + emulator.inOut.address() + "CSA30\r");
    send(emulator, "/0CCE\r");
    return 0;
}
