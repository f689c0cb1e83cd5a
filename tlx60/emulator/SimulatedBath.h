#pragma once

#include "tlx60/emulator/BathRecords.h"
#include "tlx60/emulator/CommandResult.h"
#include "tlx60/emulator/IClock.h"
#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureTimer.h"
#include "tlx60/emulator/SimulatedMotorController.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace E_TLX60 {
class ICommandErrorClient;
}

namespace E_TLX62 {

using HVXCMN::IClockSleeper;
class Model;

// The physics of one side of the emulated TLX62: bath temperature, the four tube sensors, sample
// fill and drain (which give the efflux time), thermal soak, preheat, wash and drying, sensor
// training and trip points, temperature offset and TE coolers. The state lives in memory and changes
// on the bath's own thread according to timers; operations answer at once from it. Persistent data
// comes from the model; tray and arm motion is the motor controller's.
//
// The thread sleeps until the next timed change of what is running (a ramp step, a sensor, the end
// of a phase) or until an operation wakes it; when nothing runs it does not wake at all. Timings are
// those of a firmware that polls every millisecond.
//
// All state is guarded by the bath mutex. The bath never holds it while calling the motor
// controller; it uses the model under it only for the training tick and clearTemperatureOffset.
// Model exceptions from an operation reach its caller; on the bath's thread they are logged and
// reported to the running procedure.
class ORVANTA_EXPORT SimulatedBath {
public:
    // Kinds of running activity.
    enum Activity : std::int32_t {
        kNoActivity = 0,
        kFill = 1,
        kDrawDelay = 2,
        kThermalSoak = 3,
        kDrain = 4,
        kEmptyCup = 5,
        kBPipeWash = 6,
        kWash = 7,
        kDryBPipe = 8,
        kDryTube = 9,
        kSensorTraining = 10,
        kTripPointUpdate = 11,
    };
    // Ramp: 0.5 degree every 0.5 s.
    static constexpr std::int32_t kRampStep = 500;
    static constexpr std::chrono::microseconds kRampPeriod{500'000};
    // Error numbers; the code adds 0x4000 for bath 0 and 0x2000 for bath 1.
    static constexpr std::uint16_t kWashParamsBusy = 0x0B;
    static constexpr std::uint16_t kRestrictedParamsBusy = 0x0C;
    static constexpr std::uint16_t kWashStepTooLong = 0x12;
    static constexpr std::uint16_t kTrainingFailed = 0x22;

    explicit SimulatedBath(std::shared_ptr<IClock> clock, std::function<void()> onChange = {});
    SimulatedBath(const SimulatedBath&) = delete;
    SimulatedBath& operator=(const SimulatedBath&) = delete;
    virtual ~SimulatedBath();

    // Set up by the simulated instrument before start().
    void setIndex(std::int32_t bath);
    std::int32_t index() const { return m_index; }
    void setModel(std::shared_ptr<Model> model);
    void start();
    SimulatedMotorController& motorController() { return m_motors; }

    // Temperature (thousandths of a degree).
    std::int32_t getBathTemperature();
    std::int32_t getTargetTemperature();
    void setTargetTemperature(std::int32_t temperature);
    // The bath as an instrument left on keeps it: at the temperature, nothing to warm up.
    void startSettledAt(std::int32_t temperature);
    void changeTemperatureOffset(std::int32_t offset);
    void clearTemperatureOffset();
    void loadTemperatureOffset();
    OffsetRecord getOffsetRecord();
    std::uint8_t isCalibratedAtTarget();
    void setTECoolers(bool on);
    std::uint16_t getCapabilities();
    std::uint16_t getStatusWord();

    // Sample and tube.
    void startTimedFill(std::int64_t milliseconds, std::int32_t level);
    void startTimedDrain(std::int64_t milliseconds);
    void stopActivity();
    MeasurementRecord getLastMeasurement();
    void startThermalSoak(const TestParams& params);
    E_TLX60::CommandResult sendRestrictedParams(const RestrictedParams& params);
    E_TLX60::CommandResult sendWashParams(const WashParams& params);
    void startWash(std::int32_t solvent);
    void startBPipeWash(std::int32_t solvent);
    void startEmptyCup();
    void startDryBPipe();
    void startDryTube();
    ActivityFlags getActivityFlags();
    std::int32_t getCurrentStep();
    virtual void resetCurrentStep(std::uint32_t value);
    void cancelActivity();
    void setTubeSensors(std::uint8_t mask);

    // Preheat.
    std::uint16_t startPreheat();
    std::uint16_t stopPreheat();
    PreheatSettings getPreheatSettings();
    void setPreheatSettings(const PreheatSettings& settings);
    PreheatProgress getPreheatProgress();

    // Sensors.
    void startSensorTraining();
    void sendSensorTrainLevels(const SensorValues& levels, const SensorValues& tripPoints);
    void requestTrainingLevels();
    void startRuntimeTripPointAdjust(std::int16_t delta);
    void startSetTripPoints(std::int16_t delta);
    SensorValues getTrainingLevels();
    SensorValues getRuntimeTripPointStatus();
    SensorValues getTripPointStatus();
    std::uint8_t getTubeSensors();
    std::uint8_t getTrainedSensors();
    std::uint8_t getOpenSensors();
    std::uint8_t getShortedSensors();

    // Test method: the caller's record gets the bath's preheat settings in its bytes 24-39.
    void loadTestMethod(TestMethodRecord& method);
    TestParams getTestParams(bool fromModel);
    RestrictedParams getRestrictedParams(bool fromModel);
    WashParams getWashParams(bool fromModel);

    // Boards and the rest.
    void loadBoardTable();
    void clearMicroBoardInfo();
    BoardInfo getBoardInfoResponse();
    // Answers with the record of that board of the inventory the bath last counted.
    void requestBoardInfo(std::uint32_t boardIndex);
    std::uint8_t getAttachedBoardsStatus();
    // The bath's boards are those of its stored inventory: the request counts them and keeps their
    // records for the board queries. Without a stored inventory (or when it cannot be read) the
    // bath does not answer.
    void requestAttachedBoards();
    std::uint16_t getValveStates();
    void setValveStates(std::uint16_t states);
    std::uint8_t getAuxiliaryByte();
    void setAuxiliaryByte(std::uint8_t value);
    bool pushActivity(std::weak_ptr<E_TLX60::ICommandErrorClient> activity);
    void popActivity();

private:
    // Activity flag positions.
    enum Flag : std::size_t {
        kFilling,
        kSoaking,
        kTraining,
        kEmptyingCup,
        kBPipeWashing,
        kWashing,
        kDryingBPipe,
        kDryingTube,
    };

    // Everything the ticks change; a cycle that leaves it equal has nothing more to do now.
    struct Hardware {
        explicit Hardware(const IClock& clock) : opTimer(clock), preheatTimer(clock), holdTimer(clock) {}
        bool operator==(const Hardware&) const = default;

        TestMethodRecord localMethod;
        bool localMethodValid = false;
        RestrictedParams restrictedParams{};
        WashParams washParams{};
        std::uint32_t preheatState = 15;
        std::uint16_t preheatWords[2] = {};
        std::uint8_t preheatActive = 0;
        std::uint8_t preheatReached = 0;
        SensorValues trainLevels;
        SensorValues runtimeTripPoints;
        SensorValues tripPoints;
        std::uint32_t lastEffluxTime = 0;
        std::uint32_t lastLevel = 0;
        std::int64_t opTime = 0;
        std::int64_t stepTime = 0;
        BoardInfo boardResponse;
        std::vector<BoardInfo> attachedBoards;
        std::array<std::uint8_t, 8> activityFlags{};
        std::int32_t pendingOffset = 0;
        std::uint8_t pendingOffsetFlags[2] = {};
        std::int32_t washStep = 0;
        std::int32_t solvent = 0;
        std::int32_t currentStep = 0;
        std::int32_t activityType = kNoActivity;
        std::int32_t fillLevel = 0;
        std::int32_t measuredLevel = 0;
        std::uint32_t statusBits = 0;
        std::int32_t bathTemperature = 0;
        std::int32_t targetTemperature = 0;
        std::uint16_t valveStates = 0;
        std::uint8_t openMask = 0;
        std::uint8_t shortedMask = 0;
        std::uint8_t coveredMask = 0;
        std::uint8_t trainedMask = 0;
        std::uint8_t attachedBoardsStatus = 0;
        std::uint8_t auxiliaryByte = 14;
        std::uint8_t washCyclesLeft = 0;
        ProcedureTimer opTimer;
        ProcedureTimer preheatTimer;
        ProcedureTimer holdTimer;
        std::uint8_t sampleInTube = 0;
        OffsetRecord offsetRecord;
        std::map<std::uint16_t, std::uint16_t> boardTable;
    };

    void run();
    // Runs cycles at the present instant until one changes nothing; returns when the next is due.
    IClock::TimePoint runCycles();
    void rampTick();
    // Brings the ramp timer's phase up to date while the bath rests at its set point.
    void catchUpRamp();
    // Whether the preheat is to be stopped.
    bool preheatCheck();
    void activityTick();
    void fillTick();
    void arrival(std::size_t sensor);
    void drainTick();
    void washTick(bool bPipe);
    void trainingTick();
    void finishActivity();
    void startDrainLocked(std::int64_t milliseconds);
    void clearPreheatLocked();
    PreheatSettings preheatSettingsLocked() const;
    std::uint16_t mainFirmwareLocked() const;
    RestrictedParams currentRestrictedParams();
    std::uint16_t errorCode(std::uint16_t number) const;
    // Runs `access` on the bath's model under the model mutex; false without a model. The bath's
    // thread and the emulator thread share one model, whose registry accessor holds one key at a
    // time, so its uses are serialised. Lock order: the bath mutex, then the model mutex.
    template <class Access> bool withModel(Access&& access);
    // A part of the method the bath runs: the local method's unless fromModel or no local method is
    // set, else what read finds in the model.
    template <class Params, class Read> Params methodPart(Params TestMethodRecord::*part, bool fromModel, Read&& read);
    void reportError(std::uint16_t code, std::uint32_t level);

    // Timed tests of the ticks; a test still ahead becomes the next wake-up.
    bool expired(const ProcedureTimer& timer);
    bool reached(const ProcedureTimer& timer, std::int64_t microseconds);
    void wakeAt(IClock::TimePoint when);
    void wake();
    void notify();

    const std::shared_ptr<IClock> m_clock;
    const std::function<void()> m_onChange;
    SimulatedMotorController m_motors;
    std::mutex m_modelMutex;
    std::shared_ptr<Model> m_model;
    std::int32_t m_index = 2;

    std::mutex m_mutex;
    Hardware m_hw;
    ProcedureTimer m_rampTimer;
    std::vector<std::weak_ptr<E_TLX60::ICommandErrorClient>> m_activities;
    IClock::TimePoint m_nextWake = IClock::kNever;

    const std::unique_ptr<IClockSleeper> m_sleeper;
    std::thread m_thread;
};

} // namespace E_TLX62
