#include "tlx60/emulator/Simulator.h"

#include "tlx60/emulator/EmulatorContext.h"
#include "tlx60/emulator/IClockSleeper.h"
#include "tlx60/emulator/InOut62.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/ProcedureStarters.h"
#include "tlx60/emulator/SimulatedInstrument.h"
#include "tlx60/emulator/SteadyClock.h"
#include "platform/system/Registry.h"
#include "utilities/ProcessClock.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <list>
#include <optional>

namespace TLX_62 {

namespace {

using E_TLX62::Model;
using E_TLX62::ModelValueId;

constexpr const char* kSerialNumberPrefix = "Simulator";

// The boards every simulated bath reports: main, motor and preheat board.
struct BoardRow {
    std::uint16_t boardType;
    std::uint16_t firmwareVersion;
    std::uint16_t boardRevision;
};
constexpr BoardRow kBoards[] = {{0, 119, 0x2041}, {1, 7, 0x2045}, {2, 5, 0x2041}};
constexpr std::uint16_t kBoardSerialNumbers[2] = {2501, 2502};

// The stored form of an address character: "0" to "9" and "A" to "F" are 0 to 15, any other 255.
std::uint8_t addressNumber(char address) {
    if (address >= '0' && address <= '9')
        return std::uint8_t(address - '0');
    if (address >= 'A' && address <= 'F')
        return std::uint8_t(address - 'A' + 10);
    return 255;
}

// Stores a batch of the start-up's changes; raises, as a change of the store that fails does, when it
// cannot.
void storeStartUp(platform::registry::Batch& batch) {
    if (batch.commit() != platform::registry::kSuccess)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException("TLX_62::Simulator - the emulator's store cannot be written."));
}

template <class T> bool readBathValue(Model& model, std::int32_t bath, ModelValueId id, T& value) {
    model.selectBath(bath);
    return model.getValue(Model::valueName(id), value);
}

std::mutex g_defaultClockMutex;
std::shared_ptr<E_TLX62::IClock> g_defaultClock; // null: the steady clock
std::mutex g_tapMutex;
std::shared_ptr<const Simulator::HostInputTap> g_tap;

} // namespace

void Simulator::setDefaultClock(std::shared_ptr<E_TLX62::IClock> clock) {
    std::lock_guard lock(g_defaultClockMutex);
    g_defaultClock = std::move(clock);
}

std::shared_ptr<E_TLX62::IClock> Simulator::defaultClock() {
    std::lock_guard lock(g_defaultClockMutex);
    return g_defaultClock ? g_defaultClock : HVXCMN::processClock();
}

void Simulator::setHostInputTap(HostInputTap tap) {
    std::lock_guard lock(g_tapMutex);
    g_tap = tap ? std::make_shared<const HostInputTap>(std::move(tap)) : nullptr;
}

Simulator::Simulator(ORVANTA_CMN::InstrumentAddress address, bool localMode,
                     std::shared_ptr<E_TLX62::IClock> clock)
    : m_address(char(address)),
      m_localMode(localMode),
      m_clock(clock ? std::move(clock) : defaultClock()),
      m_sleeper(m_clock->makeSleeper()),
      m_thread(&Simulator::MainLoop, this) {}

Simulator::~Simulator() {
    cleanUp();
}

void Simulator::cleanUp() {
    std::lock_guard lock(m_threadMutex);
    m_sleeper->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void Simulator::setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) {
    m_gate.setTarget(recipient);
}

void Simulator::RecipientGate::write(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    if (HVXCMN::ISimulatorDataRecipient* target = m_target.load())
        target->write(bytes);
}

void Simulator::RecipientGate::setTarget(HVXCMN::ISimulatorDataRecipient* target) {
    // The port names itself before every output: the usual call changes nothing and must not wait,
    // since the sender may hold a lock that the reply under way needs.
    if (m_target.load() == target)
        return;
    std::lock_guard lock(m_mutex);
    m_target = target;
}

void Simulator::write(const std::string& bytes) {
    std::shared_ptr<const HostInputTap> tap;
    {
        std::lock_guard lock(g_tapMutex);
        tap = g_tap;
    }
    // Told before the emulator can answer: a test that sees the answer has seen what it answers.
    if (tap)
        (*tap)(m_address, bytes);
    {
        std::lock_guard lock(m_mutex);
        m_input.write(bytes);
    }
    m_sleeper->wake();
}

bool Simulator::GetNextSerial(std::uint8_t& byte) {
    std::lock_guard lock(m_mutex);
    return m_input.next(byte);
}

bool Simulator::inputWaiting() {
    std::lock_guard lock(m_mutex);
    return !m_input.empty();
}

void Simulator::MainLoop(Simulator* simulator) {
    // Nothing may escape a thread; a failing emulator falls silent, as a broken instrument would.
    try {
        simulator->run();
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
    } catch (const std::exception& exception) {
        HVXCMN::HVXHardwareException wrapped(std::string("TLX_62::Simulator - the emulator stopped: ") +
                                             exception.what());
        wrapped << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel2)
                << HVXCMN::tagNestedException(boost::current_exception());
        HVXCMN::GetExceptionLogger().logException(wrapped);
    }
    {
        std::lock_guard lock(simulator->m_startMutex);
        simulator->m_ended = true;
        simulator->wakeStartWaiters();
    }
    // A thread that ended on its own must not keep a manual clock waiting for it.
    simulator->m_sleeper->stop();
}

bool Simulator::waitUntilRunning(std::chrono::milliseconds within) {
    // On the emulator's clock: a manual clock waits for the start-up's thread, so the time allowed
    // does not run out while a loaded machine takes long over the start-up's writes.
    const std::unique_ptr<E_TLX62::IClockSleeper> sleeper = m_clock->makeSleeper();
    const E_TLX62::IClock::TimePoint deadline = m_clock->now() + within;
    std::unique_lock lock(m_startMutex);
    m_startWaiters.push_back(sleeper.get());
    while (!(m_running || m_ended || m_abandoned) && m_clock->now() < deadline) {
        lock.unlock();
        const bool awake = sleeper->sleepUntil(deadline);
        lock.lock();
        if (!awake)
            break;
    }
    std::erase(m_startWaiters, sleeper.get());
    return m_running && !m_ended && !m_abandoned;
}

void Simulator::abandonWaits() {
    std::lock_guard lock(m_startMutex);
    m_abandoned = true;
    wakeStartWaiters();
}

void Simulator::wakeStartWaiters() {
    for (E_TLX62::IClockSleeper* waiter : m_startWaiters)
        waiter->wake();
}

void Simulator::InitializeMicrocontrollerBoardInfo(Model& model) {
    for (std::int32_t bath : {0, 1}) {
        std::list<std::shared_ptr<E_TLX62::BoardInfo>> boards;
        for (const BoardRow& row : kBoards) {
            boards.push_back(std::make_shared<E_TLX62::BoardInfo>(
                E_TLX62::BoardInfo{row.boardType, row.firmwareVersion, kBoardSerialNumbers[bath], row.boardRevision}));
        }
        model.setMicroBoards(boards, bath);
    }
}

void Simulator::setSettingNotSavedSink(SettingNotSavedSink sink) {
    std::lock_guard lock(m_sinkMutex);
    m_settingNotSaved = std::move(sink);
}

void Simulator::run() {
    const auto key = std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress(m_address));
    // Called with no lock of the simulator held, so that the sink may take its time.
    key->settingNotSaved = [this](const std::wstring& text) {
        SettingNotSavedSink sink;
        {
            std::lock_guard lock(m_sinkMutex);
            sink = m_settingNotSaved;
        }
        if (sink)
            sink(text);
    };
    // Each change outside a batch rewrites the registry's file, which holds every emulator's store:
    // the start-up's few dozen changes are stored in two writes, so that the emulator answers within
    // moments. The batches hold nothing but this thread's own model.
    std::optional<platform::registry::Batch> startUp(std::in_place);
    Model model(key);
    model.setValue(Model::valueName(ModelValueId::Options), std::uint16_t(0));
    model.setValue(Model::valueName(ModelValueId::SerialNumber), std::string(kSerialNumberPrefix) + m_address);
    // The instrument reports the address it answers at ("QPI").
    model.setValue(Model::valueName(ModelValueId::InstrumentAddress), addressNumber(m_address));
    model.setVersion(Model::kVersion);
    storeStartUp(*startUp);
    startUp.reset();

    E_TLX62::SimulatedInstrument instrument(key, m_clock);
    E_TLX60::ErrorQueue errorQueue;
    const std::int32_t mode = m_localMode ? E_TLX62::EmulatorContext::kLocalMode : E_TLX62::EmulatorContext::kRemoteMode;
    E_TLX62::EmulatorContext context(instrument, errorQueue, mode);
    E_TLX62::InOut62 inOut(m_address, &context, &errorQueue, key, mode);
    inOut.setRecipient(&m_gate);

    startUp.emplace();
    InitializeMicrocontrollerBoardInfo(model);
    storeStartUp(*startUp);
    startUp.reset();
    for (std::int32_t bath : {0, 1})
        instrument.loadBoardTable(bath);
    for (std::int32_t bath : {0, 1}) {
        model.selectBath(bath);
        model.appendKey(Model::kMicroBoardInfoKey);
        model.setValue(Model::valueName(ModelValueId::MicroOptions), instrument.getCapabilities(bath));
    }

    // Each bath goes back to the temperature it was last set to. The instrument stays on while the
    // program ends and starts again: a bath that had settled there still is, and its sensors' training
    // holds, so the start shows it ready at once instead of warming up from cold.
    for (std::int32_t bath : {0, 1}) {
        E_TLX62::BathSettings settings;
        std::uint8_t coolers = 0;
        bool complete = readBathValue(model, bath, ModelValueId::CurrentTemperature, settings.temperature);
        complete = readBathValue(model, bath, ModelValueId::CurrentTemperatureUnits, settings.temperatureUnits) &&
                   complete;
        complete = readBathValue(model, bath, ModelValueId::CurrentEquilibrationTolerance,
                                 settings.equilibrationTolerance) &&
                   complete;
        complete = readBathValue(model, bath, ModelValueId::TECoolersState, coolers) && complete;
        if (!complete)
            continue;
        bool calibrated = false;
        model.getTemperatureOffset(bath, settings.temperatureOffset, settings.temperature);
        model.isTemperatureCalibrated(bath, calibrated, settings.temperature);
        settings.calibrated = calibrated ? 1 : 0;
        settings.teCoolersOn = coolers != 0 ? 1 : 0;
        const bool settled = model.bathSettled(bath);
        if (settled)
            instrument.startBathSettledAt(bath, settings.temperature);
        E_TLX62::startChangeTemperature(context, bath, settings, settled);
    }

    // The hardware's changes move waiting procedures on and show in the status record.
    instrument.setChangeListener([this] { m_sleeper->wake(); });
    {
        std::lock_guard lock(m_startMutex);
        m_running = true;
        wakeStartWaiters();
    }
    for (;;) {
        // A cycle per byte, but the bytes that have come run their cycles back to back: a pause
        // after each would wake the thread once for every byte of every line on the port.
        bool taken = false;
        do {
            std::uint8_t byte = 0;
            taken = GetNextSerial(byte);
            if (taken)
                inOut.receiveByte(byte);
            context.stepControllers();
            inOut.update();
        } while (taken);

        const E_TLX62::IClock::TimePoint now = m_clock->now();
        E_TLX62::IClock::TimePoint next = context.nextStepTime();
        if (next <= now || inputWaiting())
            next = now + kCycle;
        if (!m_sleeper->sleepUntil(next))
            break;
    }
    instrument.setChangeListener({});
}

} // namespace TLX_62
