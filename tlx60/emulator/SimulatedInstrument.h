/*
 * Declares one object with two sides: through Instrument it takes the operations of a real
 * instrument, and through ISimulatedInputController it lets a caller act on the simulated
 * hardware. Operations go down to a bath chosen by number, and changes come up from the baths'
 * threads to a single listener. The constructor leaves both baths running, so no separate start
 * call is needed. The listener can be set later, but changes made before that are not reported
 * afterwards.
 */
#pragma once

#include "tlx60/emulator/ISimulatedInputController.h"
#include "tlx60/emulator/Instrument.h"

#include <functional>
#include <memory>
#include <mutex>

namespace E_TLX62 {

// A forward declaration is enough for the pointers and references below. Code that calls bath()
// and uses the result must include SimulatedBath.h itself.
class SimulatedBath;

// The emulated instrument without hardware: two simulated baths, each with its motor controller,
// to which the operations are forwarded. A bath number other than 0 and 1 is ignored, and an
// operation with a result then answers zero. The instrument takes no lock of its own; the baths and
// motor controllers guard their state.
class ORVANTA_EXPORT SimulatedInstrument : public Instrument, public ISimulatedInputController {
public:
    // Builds both baths, gives each a model over the key (which writes the missing defaults) and
    // starts their threads.
    explicit SimulatedInstrument(std::shared_ptr<ModelKey> key,
                                 std::shared_ptr<IClock> clock = defaultClock());
    // Must stay defined in the source file: a destructor generated here would need the complete
    // SimulatedBath to delete the baths.
    ~SimulatedInstrument() override;

    // Called on a bath's or motor controller's thread after each change of the simulated hardware,
    // so that a loop waiting for one can look again. Empty by default; may be set at any time.
    void setChangeListener(std::function<void()> listener);

    // Gives direct access to a bath for what the interfaces do not offer. Any index but 1 yields
    // bath 0, so a wrong number is not noticed here.
    SimulatedBath& bath(std::int32_t index);

    void stopActivity(std::int32_t bath) override;
    bool pushActivity(std::int32_t bath, std::weak_ptr<E_TLX60::ICommandErrorClient> activity) override;
    void clearMicroBoardInfo(std::int32_t bath) override;
    void clearTemperatureOffset(std::int32_t bath, std::int32_t temperature) override;
    // Also called by moveTray, which gives up when the code returned here is not 0.
    std::uint16_t stopPreheat(std::int32_t bath) override;
    // No effect in the simulation; use startTimedDrain. The same holds for startFill and
    // startTimedFill.
    void startDrain(std::int32_t bath) override;
    void startDryBPipe(std::int32_t bath) override;
    void startDryTube(std::int32_t bath) override;
    void startEmptyCup(std::int32_t bath) override;
    std::uint16_t startPreheat(std::int32_t bath) override;
    void startFill(std::int32_t bath, std::int32_t fillType) override;
    std::int32_t getBathTemperature(std::int32_t bath) override;
    BoardInfo getBoardInfoResponse(std::int32_t bath) override;
    std::int32_t getCurrentStep(std::int32_t bath) override;
    std::uint16_t getCapabilities(std::int32_t bath) override;
    std::uint16_t getStatusWord(std::int32_t bath) override;
    MotorStatus getMotorStatus(std::int32_t bath, bool clearEvents) override;
    std::uint8_t getAttachedBoardsStatus(std::int32_t bath) override;
    std::uint8_t getAuxiliaryByte(std::int32_t bath) override;
    PreheatSettings getPreheatSettings(std::int32_t bath) override;
    PreheatProgress getPreheatProgress(std::int32_t bath) override;
    SensorValues getRuntimeTripPointStatus(std::int32_t bath) override;
    SensorValues getTrainingLevels(std::int32_t bath) override;
    SensorValues getTripPointStatus(std::int32_t bath) override;
    std::int32_t getTargetTemperature(std::int32_t bath) override;
    OffsetRecord getOffsetRecord(std::int32_t bath) override;
    TestParams getTestParams(std::int32_t bath, bool fromModel) override;
    RestrictedParams getRestrictedParams(std::int32_t bath, bool fromModel) override;
    WashParams getWashParams(std::int32_t bath, bool fromModel) override;
    ActivityFlags getActivityFlags(std::int32_t bath) override;
    std::uint8_t getTubeSensors(std::int32_t bath) override;
    std::uint8_t getTrainedSensors(std::int32_t bath) override;
    std::uint8_t getOpenSensors(std::int32_t bath) override;
    std::uint8_t getShortedSensors(std::int32_t bath) override;
    std::uint16_t getValveStates(std::int32_t bath) override;
    std::uint16_t homeTrayMotors(std::int32_t bath) override;
    std::uint16_t homeAllMotors(std::int32_t bath) override;
    // Always 0, whatever the bath number.
    std::uint16_t startTimingVerification(std::int32_t bath) override;
    MeasurementRecord getLastMeasurement(std::int32_t bath) override;
    void loadBoardTable(std::int32_t bath) override;
    std::uint16_t movePreheatArm(std::int32_t bath, std::uint32_t position) override;
    void popActivity(std::int32_t bath) override;
    void requestBoardInfo(std::int32_t bath, std::uint32_t boardIndex) override;
    void requestCapabilities(std::int32_t bath) override;
    void requestAttachedBoards(std::int32_t bath) override;
    void spareRequest1(std::int32_t bath) override;
    void requestTrainingLevels(std::int32_t bath) override;
    void loadTemperatureOffset(std::int32_t bath, std::int32_t temperature) override;
    void spareRequest2(std::int32_t bath) override;
    // The value ends up in the bath's current step reset, not in a bootloader.
    void runBootloader(std::int32_t bath, std::uint32_t value) override;
    void setSampleCupHeaterDutyCycle(std::int32_t bath, std::uint16_t dutyCycle) override;
    void loadTestMethod(std::int32_t bath, TestMethodRecord& method) override;
    void setAuxiliaryByte(std::int32_t bath, std::uint8_t value) override;
    void setPollingStatus(std::int32_t bath, std::uint8_t value) override;
    void setPreheatSettings(std::int32_t bath, const PreheatSettings& settings) override;
    void startRuntimeTripPointAdjust(std::int32_t bath, std::int16_t delta) override;
    void sendSensorTrainLevels(std::int32_t bath, const SensorValues& levels,
                               const SensorValues& tripPoints) override;
    void startSetTripPoints(std::int32_t bath, std::int16_t delta) override;
    void setTECoolers(std::int32_t bath, bool on) override;
    void setTargetTemperature(std::int32_t bath, std::int32_t temperature) override;
    // The start-up of an instrument that stayed on: the bath at its temperature already.
    void startBathSettledAt(std::int32_t bath, std::int32_t temperature);
    void changeTemperatureOffset(std::int32_t bath, std::int32_t temperature, std::int32_t offset) override;
    std::uint16_t moveElevator(std::int32_t bath, std::uint32_t position) override;
    // Stops a preheat first and orders the tray only if that succeeded, so a non-zero code may
    // come from either step.
    std::uint16_t moveTray(std::int32_t bath, std::uint8_t position) override;
    void setTubeHeaterDutyCycle(std::int32_t bath, std::uint16_t dutyCycle) override;
    void setValveStates(std::int32_t bath, std::uint16_t states) override;
    void cancelActivity(std::int32_t bath) override;
    // Mind the argument order: here the bath is the second argument, not the first.
    std::uint8_t isCalibratedAtTarget(std::int32_t temperature, std::int32_t bath) override;
    void startThermalSoak(std::int32_t bath, const TestParams& params) override;
    void startSensorTraining(std::int32_t bath, std::uint16_t value) override;
    E_TLX60::CommandResult sendRestrictedParams(std::int32_t bath, const RestrictedParams& params) override;
    E_TLX60::CommandResult sendWashParams(std::int32_t bath, const WashParams& params) override;
    bool trayMotorsHomed(std::int32_t bath) override;
    void startBPipeWash(std::int32_t bath, std::int32_t solvent) override;
    void startWash(std::int32_t bath, std::int32_t solvent) override;

    // This and the next three act on the simulated hardware itself: drains and fills with a given
    // duration, the homed flags of the motors and the tube sensors. Like the other operations,
    // they ignore a wrong bath number.
    void startTimedDrain(std::int32_t bath, std::int64_t milliseconds) override;
    void startTimedFill(std::int32_t bath, std::int64_t milliseconds, std::int32_t fillType) override;
    void setMotorHomeFlags(std::int32_t bath, std::uint8_t elevator, std::uint8_t tray,
                           std::uint8_t translation, std::uint8_t arm) override;
    void setTubeSensors(std::int32_t bath, std::uint8_t mask) override;

private:
    // Private, yet usable as the constructor's default argument, because access is checked where
    // the default is written and not where the constructor is called.
    static std::shared_ptr<IClock> defaultClock();
    // Returns null for a number other than 0 and 1. The methods that forward by bath number must
    // test for it before use.
    SimulatedBath* bathAt(std::int32_t bath);
    // The callback given to both baths. It runs on their threads, so it may touch only what
    // m_listenerMutex guards.
    void changed();

    // Guards m_listener alone and is held while the listener runs. It does not protect m_baths or
    // the state of the baths.
    std::mutex m_listenerMutex;
    // Empty until setChangeListener is called, so it has to be tested before each call.
    std::function<void()> m_listener;
    // Owns the baths; the index is the bath number. The pointers are set in the constructor and
    // cleared only in the destructor, which lets the methods read them without a lock. Declared
    // last, so that the baths would go before the listener and its mutex even by the default order
    // of destruction.
    std::unique_ptr<SimulatedBath> m_baths[2];
};

} // namespace E_TLX62
