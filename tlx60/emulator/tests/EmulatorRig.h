#pragma once

// Shared by the emulator's line, command and bridge tests (each program includes it once): an
// emulated instrument in virtual time with its context, a recipient that collects reply lines, and
// scripted procedures for the starters' refusal rules.

#include "tlx60/emulator/EmulatorContext.h"
#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/ModelKey.h"
#include "tlx60/emulator/ProcedureMachine.h"
#include "tlx60/emulator/ProcedureStarters.h"
#include "tlx60/emulator/ProcedureState.h"
#include "tlx60/emulator/SimulatedInstrument.h"

#include "hvxports/ISimulatorDataRecipient.h"
#include "utilities/StringUtilities.h"

#include "EmulatorTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace emulator_test {

using namespace std::chrono_literals;

// A simulated instrument whose sensor masks, capabilities and stop requests a test can set and see.
class RigInstrument : public E_TLX62::SimulatedInstrument {
public:
    using SimulatedInstrument::SimulatedInstrument;

    std::optional<std::uint16_t> capabilities;
    std::optional<std::uint8_t> trained, open, shorted;
    std::vector<std::int32_t> stopped;
    std::vector<std::pair<std::int32_t, std::uint16_t>> dutyCycles;

    std::uint16_t getCapabilities(std::int32_t bath) override {
        return capabilities ? *capabilities : SimulatedInstrument::getCapabilities(bath);
    }
    std::uint8_t getTrainedSensors(std::int32_t bath) override {
        return trained ? *trained : SimulatedInstrument::getTrainedSensors(bath);
    }
    std::uint8_t getOpenSensors(std::int32_t bath) override {
        return open ? *open : SimulatedInstrument::getOpenSensors(bath);
    }
    std::uint8_t getShortedSensors(std::int32_t bath) override {
        return shorted ? *shorted : SimulatedInstrument::getShortedSensors(bath);
    }
    void stopActivity(std::int32_t bath) override {
        stopped.push_back(bath);
        SimulatedInstrument::stopActivity(bath);
    }
    void setSampleCupHeaterDutyCycle(std::int32_t bath, std::uint16_t dutyCycle) override {
        dutyCycles.emplace_back(bath, dutyCycle);
        SimulatedInstrument::setSampleCupHeaterDutyCycle(bath, dutyCycle);
    }
    void setTubeHeaterDutyCycle(std::int32_t bath, std::uint16_t dutyCycle) override {
        dutyCycles.emplace_back(bath + 10, dutyCycle);
        SimulatedInstrument::setTubeHeaterDutyCycle(bath, dutyCycle);
    }
};

// One emulated instrument at address '0' on a fresh store, in virtual time; nothing runs until a
// test starts it.
struct Rig {
    explicit Rig(std::int32_t controlMode = E_TLX62::EmulatorContext::kRemoteMode)
        : clock((useFreshRegistry(), std::make_shared<E_TLX62::ManualClock>())),
          key(std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0'))),
          instrument(key, clock), context(instrument, queue, controlMode) {
        clock->settle();
    }

    // Steps the controllers as the emulator's loop does, moving virtual time to each moment at which
    // a controller or a simulated thread has something to do, until `done` holds or `limit` of
    // virtual time has passed.
    template <class Done> bool run(std::chrono::steady_clock::duration limit, Done&& done) {
        const auto end = clock->now() + limit;
        clock->settle();
        for (;;) {
            if (done())
                return true;
            context.stepControllers();
            clock->settle();
            if (done())
                return true;
            const auto next = context.nextStepTime();
            if (next <= clock->now())
                continue;
            if (clock->now() >= end)
                return false;
            clock->advanceToNextEvent(std::min(next, end));
        }
    }

    std::shared_ptr<E_TLX62::ManualClock> clock;
    std::shared_ptr<E_TLX62::ModelKey> key;
    RigInstrument instrument;
    E_TLX60::ErrorQueue queue;
    E_TLX62::EmulatorContext context;
};

// A procedure of scripted states: each token is one state that stays `n` times ("3"), stays for
// ever ("*") or ends the procedure with a code ("e<hex>").
class ScriptedProcedure : public E_TLX62::ProcedureMachine {
public:
    ScriptedProcedure(const E_TLX62::StateMachineParams& params, const std::string& name, bool abortable,
                      const std::vector<std::string>& tokens, std::vector<std::string> allowed = {})
        : ProcedureMachine(params, name, abortable, std::move(allowed)) {
        for (const std::string& token : tokens)
            addState(std::make_shared<Step>(params, token));
    }

private:
    class Step : public E_TLX62::ProcedureState {
    public:
        Step(const E_TLX62::StateMachineParams& params, std::string token)
            : ProcedureState(params, 77), m_token(std::move(token)) {}
        std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override {
            if (m_token == "*")
                return stay();
            if (m_token[0] == 'e')
                return finishWith(std::uint32_t(std::stoul(m_token.substr(1), nullptr, 16)), 1);
            if (m_stays++ < std::stoi(m_token))
                return stay();
            return next;
        }

    private:
        const std::string m_token;
        int m_stays = 0;
    };
};

// Procedure types for startProcedure: a blocker that runs until stopped and lets nothing in, one
// that can be aborted, and one that ends with a fatal error.
inline const E_TLX62::ProcedureType kBlocker{
    "BlockerSM", [](const E_TLX62::StateMachineParams& params) {
        return std::shared_ptr<E_TLX60::StateMachine>(
            std::make_shared<ScriptedProcedure>(params, "BlockerSM", false, std::vector<std::string>{"*"}));
    }};
inline const E_TLX62::ProcedureType kAbortable{
    "AbortableSM", [](const E_TLX62::StateMachineParams& params) {
        return std::shared_ptr<E_TLX60::StateMachine>(
            std::make_shared<ScriptedProcedure>(params, "AbortableSM", true, std::vector<std::string>{"*"}));
    }};
inline const E_TLX62::ProcedureType kFatal{
    "FatalSM", [](const E_TLX62::StateMachineParams& params) {
        return std::shared_ptr<E_TLX60::StateMachine>(
            std::make_shared<ScriptedProcedure>(params, "FatalSM", false, std::vector<std::string>{"eC020"}));
    }};

// Collects what an emulator sends, line by line (without the carriage return). Any thread.
class ReplyCollector : public HVXCMN::ISimulatorDataRecipient {
public:
    void write(const std::string& bytes) override {
        std::lock_guard lock(m_mutex);
        for (char c : bytes) {
            if (c == '\r') {
                m_lines.push_back(std::exchange(m_partial, {}));
            } else {
                m_partial += c;
            }
        }
        m_signal.notify_all();
    }

    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

    // The next complete line, waiting at most `timeout` of real time.
    std::optional<std::string> next(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(m_mutex);
        if (!m_signal.wait_for(lock, timeout, [&] { return !m_lines.empty(); }))
            return std::nullopt;
        std::string line = m_lines.front();
        m_lines.erase(m_lines.begin());
        return line;
    }

    std::string partial() {
        std::lock_guard lock(m_mutex);
        return m_partial;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    std::vector<std::string> m_lines;
    std::string m_partial;
};

// A file of tests/data. The compiler may name this header by a path relative to the build folder,
// while tests run in a folder below it: the path is then tried from each folder above the current one.
inline std::filesystem::path dataFile(const std::string& name) {
    const std::filesystem::path relative = std::filesystem::path(__FILE__).parent_path() / "data" / name;
    if (relative.is_absolute())
        return relative;
    for (std::filesystem::path base = std::filesystem::current_path();; base = base.parent_path()) {
        std::error_code error;
        if (std::filesystem::exists(base / relative, error))
            return base / relative;
        if (base == base.parent_path())
            return relative;
    }
}

inline std::string dataLine(const std::string& name) {
    std::ifstream file(dataFile(name));
    std::string line;
    std::getline(file, line);
    return line;
}

template <class T> std::string hexOf(const T& value) {
    std::string hex;
    HVXCMN::StringToASCIIHex(std::string(reinterpret_cast<const char*>(&value), sizeof(T)), hex);
    return hex;
}

inline std::string hexOfText(const std::wstring& text) {
    const std::vector<std::uint8_t> bytes = HVXCMN::WStringToBytes(text);
    std::string hex;
    HVXCMN::StringToASCIIHex(std::string(bytes.begin(), bytes.end()), hex);
    return hex;
}

} // namespace emulator_test
