/*
 * Declares the operations through which the emulated firmware drives its hardware, one bath at a
 * time, and holds the model key and clock that those operations share. The virtual operations are
 * all pure, so a derived class supplies the behaviour while this base supplies the key and the
 * clock. Commands without a return value report nothing directly, while others answer with a code,
 * a flag or a CommandResult. State is read back through the get operations, which return their
 * records by value.
 */
#pragma once

#include "tlx60/emulator/BathRecords.h"
#include "tlx60/emulator/CommandResult.h"
#include "tlx60/emulator/IClock.h"
#include "tlx60/emulator/ModelKey.h"
#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/MotorStatus.h"

#include <cstdint>
#include <memory>

namespace E_TLX60 {
// A forward declaration is enough here, because the class appears only as the target of a weak_ptr
// parameter.
class ICommandErrorClient;
}

namespace E_TLX62 {

// The hardware of an emulated TLX62 as its firmware sees it: every operation names the bath it acts
// on (0 left, 1 right). Called on the emulator thread. Refusals come back as results (motor codes,
// bath codes); model exceptions from the operations that read or write the model reach the caller.
class ORVANTA_EXPORT Instrument {
public:
    // Both pointers must be set: clock() dereferences its pointer without a check, and the Model
    // constructor dereferences the key it is given.
    Instrument(std::shared_ptr<ModelKey> key, std::shared_ptr<IClock> clock);
    // Copying is ruled out, so two objects can't both claim to be the same hardware while sharing
    // one key and clock.
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;
    // Virtual because implementations may be deleted through a pointer to this base.
    virtual ~Instrument();

    // Where callers build their transient models.
    std::shared_ptr<ModelKey> modelKey() const { return m_key; }
    // The clock of the emulated hardware; procedures time their waits with it.
    IClock& clock() const { return *m_clock; }
    // The reference is to the member itself and ends with the instrument. Copy the shared_ptr when
    // the clock must outlive it.
    const std::shared_ptr<IClock>& sharedClock() const { return m_clock; }

    // Bath 2 (the whole instrument) is ignored.
    virtual void stopActivity(std::int32_t bath) = 0;
    // The weak pointer leaves ownership with the pusher, so the activity can expire while it is
    // still pushed and has to be locked before each use. The result tells the caller how the push
    // went and shouldn't be dropped.
    virtual bool pushActivity(std::int32_t bath, std::weak_ptr<E_TLX60::ICommandErrorClient> activity) = 0;
    virtual void clearMicroBoardInfo(std::int32_t bath) = 0;
    virtual void clearTemperatureOffset(std::int32_t bath, std::int32_t temperature) = 0;
    virtual std::uint16_t stopPreheat(std::int32_t bath) = 0;
    virtual void startDrain(std::int32_t bath) = 0;
    virtual void startDryBPipe(std::int32_t bath) = 0;
    virtual void startDryTube(std::int32_t bath) = 0;
    virtual void startEmptyCup(std::int32_t bath) = 0;
    virtual std::uint16_t startPreheat(std::int32_t bath) = 0;
    virtual void startFill(std::int32_t bath, std::int32_t fillType) = 0;
    virtual std::int32_t getBathTemperature(std::int32_t bath) = 0;
    // Takes the bath alone; the board index is an argument of requestBoardInfo.
    virtual BoardInfo getBoardInfoResponse(std::int32_t bath) = 0;
    virtual std::int32_t getCurrentStep(std::int32_t bath) = 0;
    virtual std::uint16_t getCapabilities(std::int32_t bath) = 0;
    virtual std::uint16_t getStatusWord(std::int32_t bath) = 0;
    virtual MotorStatus getMotorStatus(std::int32_t bath, bool clearEvents) = 0;
    virtual std::uint8_t getAttachedBoardsStatus(std::int32_t bath) = 0;
    virtual std::uint8_t getAuxiliaryByte(std::int32_t bath) = 0;
    virtual PreheatSettings getPreheatSettings(std::int32_t bath) = 0;
    virtual PreheatProgress getPreheatProgress(std::int32_t bath) = 0;
    virtual SensorValues getRuntimeTripPointStatus(std::int32_t bath) = 0;
    virtual SensorValues getTrainingLevels(std::int32_t bath) = 0;
    virtual SensorValues getTripPointStatus(std::int32_t bath) = 0;
    virtual std::int32_t getTargetTemperature(std::int32_t bath) = 0;
    virtual OffsetRecord getOffsetRecord(std::int32_t bath) = 0;
    virtual TestParams getTestParams(std::int32_t bath, bool fromModel) = 0;
    virtual RestrictedParams getRestrictedParams(std::int32_t bath, bool fromModel) = 0;
    virtual WashParams getWashParams(std::int32_t bath, bool fromModel) = 0;
    virtual ActivityFlags getActivityFlags(std::int32_t bath) = 0;
    virtual std::uint8_t getTubeSensors(std::int32_t bath) = 0;
    virtual std::uint8_t getTrainedSensors(std::int32_t bath) = 0;
    virtual std::uint8_t getOpenSensors(std::int32_t bath) = 0;
    virtual std::uint8_t getShortedSensors(std::int32_t bath) = 0;
    virtual std::uint16_t getValveStates(std::int32_t bath) = 0;
    virtual std::uint16_t homeTrayMotors(std::int32_t bath) = 0;
    virtual std::uint16_t homeAllMotors(std::int32_t bath) = 0;
    virtual std::uint16_t startTimingVerification(std::int32_t bath) = 0;
    virtual MeasurementRecord getLastMeasurement(std::int32_t bath) = 0;
    virtual void loadBoardTable(std::int32_t bath) = 0;
    virtual std::uint16_t movePreheatArm(std::int32_t bath, std::uint32_t position) = 0;
    // Names the bath and not the activity, so the caller can't choose which activity is removed.
    virtual void popActivity(std::int32_t bath) = 0;
    virtual void requestBoardInfo(std::int32_t bath, std::uint32_t boardIndex) = 0;
    virtual void requestCapabilities(std::int32_t bath) = 0;
    virtual void requestAttachedBoards(std::int32_t bath) = 0;
    virtual void spareRequest1(std::int32_t bath) = 0;
    virtual void requestTrainingLevels(std::int32_t bath) = 0;
    virtual void loadTemperatureOffset(std::int32_t bath, std::int32_t temperature) = 0;
    virtual void spareRequest2(std::int32_t bath) = 0;
    virtual void runBootloader(std::int32_t bath, std::uint32_t value) = 0;
    // The duty cycle is unsigned 16 bits; a negative or larger argument would be converted
    // silently.
    virtual void setSampleCupHeaterDutyCycle(std::int32_t bath, std::uint16_t dutyCycle) = 0;
    // The caller's record gets the bath's preheat settings in its bytes 24-39.
    virtual void loadTestMethod(std::int32_t bath, TestMethodRecord& method) = 0;
    virtual void setAuxiliaryByte(std::int32_t bath, std::uint8_t value) = 0;
    virtual void setPollingStatus(std::int32_t bath, std::uint8_t value) = 0;
    virtual void setPreheatSettings(std::int32_t bath, const PreheatSettings& settings) = 0;
    // The delta is signed, so an adjustment can go either way.
    virtual void startRuntimeTripPointAdjust(std::int32_t bath, std::int16_t delta) = 0;
    // Levels and trip points have the same type, so the compiler accepts them in the wrong order.
    // Levels come first.
    virtual void sendSensorTrainLevels(std::int32_t bath, const SensorValues& levels,
                                       const SensorValues& tripPoints) = 0;
    virtual void startSetTripPoints(std::int32_t bath, std::int16_t delta) = 0;
    virtual void setTECoolers(std::int32_t bath, bool on) = 0;
    virtual void setTargetTemperature(std::int32_t bath, std::int32_t temperature) = 0;
    // Temperature and offset are both 32-bit integers and a swap compiles; the temperature names
    // the point and precedes its offset.
    virtual void changeTemperatureOffset(std::int32_t bath, std::int32_t temperature,
                                         std::int32_t offset) = 0;
    virtual std::uint16_t moveElevator(std::int32_t bath, std::uint32_t position) = 0;
    // The position is 8 bits wide here, against 32 in moveElevator and movePreheatArm: a 256
    // passed in would arrive as 0.
    virtual std::uint16_t moveTray(std::int32_t bath, std::uint8_t position) = 0;
    virtual void setTubeHeaterDutyCycle(std::int32_t bath, std::uint16_t dutyCycle) = 0;
    virtual void setValveStates(std::int32_t bath, std::uint16_t states) = 0;
    virtual void cancelActivity(std::int32_t bath) = 0;
    // Note the order: the bath comes second.
    virtual std::uint8_t isCalibratedAtTarget(std::int32_t temperature, std::int32_t bath) = 0;
    virtual void startThermalSoak(std::int32_t bath, const TestParams& params) = 0;
    virtual void startSensorTraining(std::int32_t bath, std::uint16_t value) = 0;
    // This operation and sendWashParams answer with a CommandResult, not with the 16-bit code of
    // the motor operations, so the two kinds of result need separate handling.
    virtual E_TLX60::CommandResult sendRestrictedParams(std::int32_t bath,
                                                        const RestrictedParams& params) = 0;
    virtual E_TLX60::CommandResult sendWashParams(std::int32_t bath, const WashParams& params) = 0;
    virtual bool trayMotorsHomed(std::int32_t bath) = 0;
    virtual void startBPipeWash(std::int32_t bath, std::int32_t solvent) = 0;
    virtual void startWash(std::int32_t bath, std::int32_t solvent) = 0;

private:
    // Both pointers are const: an instrument keeps the same key and clock for its whole life, and
    // the objects stay alive at least as long as it does.
    const std::shared_ptr<ModelKey> m_key;
    const std::shared_ptr<IClock> m_clock;
};

} // namespace E_TLX62
