/*
 * Answers the operations of an instrument from two simulated baths held in memory. A call usually
 * goes down one path: bathAt turns the bath number into a pointer, null ends the call with nothing
 * done or a value-initialised result, and otherwise the bath or its motor controller does the
 * work. Changes come back the other way, from a bath's callback through changed() to the installed
 * listener. The listener and its mutex are used from the baths' threads, so the baths must be gone
 * before those two members are. Some operations are accepted without any effect.
 */
#include "tlx60/emulator/SimulatedInstrument.h"

#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/SimulatedBath.h"
#include "tlx60/emulator/SteadyClock.h"

namespace E_TLX62 {

// The key and the clock are each shared: the base class, both baths and both models work from the
// same two objects. Members are initialised before this body runs, so m_listenerMutex and the
// empty m_listener are ready for a callback that arrives during the set-up.
SimulatedInstrument::SimulatedInstrument(std::shared_ptr<ModelKey> key, std::shared_ptr<IClock> clock)
    : Instrument(key, clock) {
    // Both baths are built before either is started, so no bath thread runs while the other entry
    // of m_baths is still null. The callback captures a plain this, which ties the life of the
    // baths to this object.
    for (auto& bath : m_baths)
        bath = std::make_unique<SimulatedBath>(clock, [this] { changed(); });
    // Each pass finishes one bath and starts it before turning to the next, so bath 0 may already
    // be running while bath 1 gets its index and model.
    for (std::int32_t index = 0; index < 2; ++index) {
        m_baths[index]->setIndex(index);
        // The motor controller keeps its own bath index, apart from the one set on the bath, so
        // both must be given the same number.
        m_baths[index]->motorController().setBathIndex(index);
        // Each bath has a Model object of its own, but both models stand over the one key.
        m_baths[index]->setModel(std::make_shared<Model>(key));
        // Starting comes last: from here on the bath's thread may use the index and the model,
        // which are set above without any lock taken here.
        m_baths[index]->start();
    }
}

// The baths are destroyed in the body, while the listener, its mutex and the base class are all
// still alive. A bath may report a change up to its end, and changed() then still finds what it
// needs. The body also has to stand in this source file, where SimulatedBath is a complete type
// that unique_ptr can delete.
SimulatedInstrument::~SimulatedInstrument() {
    // Bath 1 goes first, the reverse of the order in which the constructor built and started them.
    m_baths[1].reset();
    m_baths[0].reset();
}

// Supplies the constructor's default argument. It is static because it is evaluated before any
// instrument exists, and having its body here keeps SteadyClock out of the header.
std::shared_ptr<IClock> SimulatedInstrument::defaultClock() {
    return SteadyClock::instance();
}

// Takes the same mutex that changed() holds while it calls the listener. When this returns, no
// call of the previous listener is still running, so an owner can pass an empty function and then
// destroy whatever the old listener captured. A listener must not call this itself, since
// std::mutex cannot be locked twice by one thread.
void SimulatedInstrument::setChangeListener(std::function<void()> listener) {
    std::lock_guard lock(m_listenerMutex);
    m_listener = std::move(listener);
}

// Runs on the thread that reports the change. The mutex stays locked during the call, so reports
// from the two baths reach the listener one after the other, and a slow listener holds up both.
void SimulatedInstrument::changed() {
    // The listener only wakes a waiting loop; it never calls back into the hardware.
    std::lock_guard lock(m_listenerMutex);
    // Calling an empty std::function throws std::bad_function_call, so without this test a change
    // reported before a listener is set would raise an exception on the reporting thread.
    if (m_listener)
        m_listener();
}

// Never fails on a bad index: 1 gives bath 1 and everything else gives bath 0, so bath(7) and
// bath(-1) both return bath 0. This differs from bathAt, which rejects such numbers. The reference
// is valid only as long as the instrument lives.
SimulatedBath& SimulatedInstrument::bath(std::int32_t index) {
    return *m_baths[index == 1 ? 1 : 0];
}

// The range is tested before the array is indexed, so 2 or -1 gives nullptr and m_baths is not
// read outside its two entries. The pointer is borrowed; m_baths keeps the ownership.
SimulatedBath* SimulatedInstrument::bathAt(std::int32_t bath) {
    return bath == 0 || bath == 1 ? m_baths[bath].get() : nullptr;
}

void SimulatedInstrument::stopActivity(std::int32_t bath) {
    // A raw pointer is enough for the length of a call, because the baths are created in the
    // constructor and replaced by nothing until the destructor. New forwarding methods should
    // start with the same lookup and null test.
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->stopActivity();
}

// The weak pointer is handed on without being locked here, so the call itself does not extend the
// client's life. A wrong bath number answers false.
bool SimulatedInstrument::pushActivity(std::int32_t bath,
                                       std::weak_ptr<E_TLX60::ICommandErrorClient> activity) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return false;
    return simulated->pushActivity(activity);
}

void SimulatedInstrument::clearMicroBoardInfo(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->clearMicroBoardInfo();
}

// The temperature is dropped, so calls for 30 and for 40 ask the bath for exactly the same thing.
// loadTemperatureOffset and changeTemperatureOffset treat theirs alike.
void SimulatedInstrument::clearTemperatureOffset(std::int32_t bath, std::int32_t /*temperature*/) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->clearTemperatureOffset();
}

// The result is a code in which moveTray takes 0 as leave to go on. A wrong bath number also gives
// 0.
std::uint16_t SimulatedInstrument::stopPreheat(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->stopPreheat();
}

// Untimed fills and drains need sample hardware; the simulation runs the timed ones of its input
// controller instead.
void SimulatedInstrument::startDrain(std::int32_t /*bath*/) {}

void SimulatedInstrument::startDryBPipe(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startDryBPipe();
}

void SimulatedInstrument::startDryTube(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startDryTube();
}

void SimulatedInstrument::startEmptyCup(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startEmptyCup();
}

std::uint16_t SimulatedInstrument::startPreheat(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->startPreheat();
}

// Has no effect, just like startDrain; startTimedFill is the call that reaches the bath.
void SimulatedInstrument::startFill(std::int32_t /*bath*/, std::int32_t /*fillType*/) {}

// A wrong bath number gives 0, which a caller cannot tell from a bath that really reports 0.
std::int32_t SimulatedInstrument::getBathTemperature(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getBathTemperature();
}

// For a wrong bath number the braces build a value-initialised BoardInfo, as they do for the other
// record types returned below.
BoardInfo SimulatedInstrument::getBoardInfoResponse(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getBoardInfoResponse();
}

std::int32_t SimulatedInstrument::getCurrentStep(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getCurrentStep();
}

std::uint16_t SimulatedInstrument::getCapabilities(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getCapabilities();
}

std::uint16_t SimulatedInstrument::getStatusWord(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getStatusWord();
}

// The motor state belongs to the motor controller, so the bath is only the way to it. The flag is
// passed on unchanged.
MotorStatus SimulatedInstrument::getMotorStatus(std::int32_t bath, bool clearEvents) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->motorController().motorStatus(clearEvents);
}

std::uint8_t SimulatedInstrument::getAttachedBoardsStatus(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getAttachedBoardsStatus();
}

std::uint8_t SimulatedInstrument::getAuxiliaryByte(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getAuxiliaryByte();
}

PreheatSettings SimulatedInstrument::getPreheatSettings(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getPreheatSettings();
}

PreheatProgress SimulatedInstrument::getPreheatProgress(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getPreheatProgress();
}

SensorValues SimulatedInstrument::getRuntimeTripPointStatus(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getRuntimeTripPointStatus();
}

SensorValues SimulatedInstrument::getTrainingLevels(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getTrainingLevels();
}

SensorValues SimulatedInstrument::getTripPointStatus(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getTripPointStatus();
}

std::int32_t SimulatedInstrument::getTargetTemperature(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getTargetTemperature();
}

OffsetRecord SimulatedInstrument::getOffsetRecord(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getOffsetRecord();
}

// fromModel goes through untouched, here and in the two getters that follow; the bath decides what
// it selects.
TestParams SimulatedInstrument::getTestParams(std::int32_t bath, bool fromModel) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getTestParams(fromModel);
}

RestrictedParams SimulatedInstrument::getRestrictedParams(std::int32_t bath, bool fromModel) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getRestrictedParams(fromModel);
}

WashParams SimulatedInstrument::getWashParams(std::int32_t bath, bool fromModel) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getWashParams(fromModel);
}

ActivityFlags SimulatedInstrument::getActivityFlags(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getActivityFlags();
}

std::uint8_t SimulatedInstrument::getTubeSensors(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getTubeSensors();
}

std::uint8_t SimulatedInstrument::getTrainedSensors(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getTrainedSensors();
}

std::uint8_t SimulatedInstrument::getOpenSensors(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getOpenSensors();
}

std::uint8_t SimulatedInstrument::getShortedSensors(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getShortedSensors();
}

std::uint16_t SimulatedInstrument::getValveStates(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getValveStates();
}

std::uint16_t SimulatedInstrument::homeTrayMotors(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->motorController().homeMotors(1);
}

std::uint16_t SimulatedInstrument::homeAllMotors(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->motorController().homeMotors(1);
}

// There is no timing electronics to verify: always accepted.
std::uint16_t SimulatedInstrument::startTimingVerification(std::int32_t /*bath*/) {
    // No bath is looked up, so even a wrong bath number gets 0.
    return 0;
}

MeasurementRecord SimulatedInstrument::getLastMeasurement(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->getLastMeasurement();
}

void SimulatedInstrument::loadBoardTable(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->loadBoardTable();
}

// Goes straight to the motor controller. Unlike moveTray, it does not call stopPreheat first.
std::uint16_t SimulatedInstrument::movePreheatArm(std::int32_t bath, std::uint32_t position) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->motorController().positionArm(position);
}

void SimulatedInstrument::popActivity(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->popActivity();
}

// The board index is not checked here, only the bath number.
void SimulatedInstrument::requestBoardInfo(std::int32_t bath, std::uint32_t boardIndex) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->requestBoardInfo(boardIndex);
}

// getCapabilities answers at once.
void SimulatedInstrument::requestCapabilities(std::int32_t /*bath*/) {}

void SimulatedInstrument::requestAttachedBoards(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->requestAttachedBoards();
}

// Accepted and ignored, for any bath number.
void SimulatedInstrument::spareRequest1(std::int32_t /*bath*/) {}

void SimulatedInstrument::requestTrainingLevels(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->requestTrainingLevels();
}

// The temperature is ignored; the bath is only told to load its offset.
void SimulatedInstrument::loadTemperatureOffset(std::int32_t bath, std::int32_t /*temperature*/) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->loadTemperatureOffset();
}

void SimulatedInstrument::spareRequest2(std::int32_t /*bath*/) {}

// No bootloader is started in the simulation. The value goes to the bath's resetCurrentStep
// instead.
void SimulatedInstrument::runBootloader(std::int32_t bath, std::uint32_t value) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->resetCurrentStep(value);
}

// The simulated baths have no heaters of their own.
void SimulatedInstrument::setSampleCupHeaterDutyCycle(std::int32_t /*bath*/, std::uint16_t /*dutyCycle*/) {}

// The record is passed by non-const reference down to the bath, so the caller's own object is the
// one the bath works on. With a wrong bath number it is left as it was.
void SimulatedInstrument::loadTestMethod(std::int32_t bath, TestMethodRecord& method) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->loadTestMethod(method);
}

void SimulatedInstrument::setAuxiliaryByte(std::int32_t bath, std::uint8_t value) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->setAuxiliaryByte(value);
}

// The value is dropped, so it cannot be read back from the simulation.
void SimulatedInstrument::setPollingStatus(std::int32_t /*bath*/, std::uint8_t /*value*/) {}

void SimulatedInstrument::setPreheatSettings(std::int32_t bath, const PreheatSettings& settings) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->setPreheatSettings(settings);
}

// The delta is signed and is passed on without clamping, as in startSetTripPoints.
void SimulatedInstrument::startRuntimeTripPointAdjust(std::int32_t bath, std::int16_t delta) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startRuntimeTripPointAdjust(delta);
}

void SimulatedInstrument::sendSensorTrainLevels(std::int32_t bath, const SensorValues& levels,
                                                const SensorValues& tripPoints) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->sendSensorTrainLevels(levels, tripPoints);
}

void SimulatedInstrument::startSetTripPoints(std::int32_t bath, std::int16_t delta) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startSetTripPoints(delta);
}

void SimulatedInstrument::setTECoolers(std::int32_t bath, bool on) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->setTECoolers(on);
}

void SimulatedInstrument::setTargetTemperature(std::int32_t bath, std::int32_t temperature) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->setTargetTemperature(temperature);
}

// Not part of the Instrument interface, so a caller needs the concrete type to reach it.
void SimulatedInstrument::startBathSettledAt(std::int32_t bath, std::int32_t temperature) {
    if (SimulatedBath* const simulated = bathAt(bath))
        simulated->startSettledAt(temperature);
}

// Only the offset is passed on. An offset of 5 for temperature 30 and one of 5 for temperature 40
// are the same request to the bath.
void SimulatedInstrument::changeTemperatureOffset(std::int32_t bath, std::int32_t /*temperature*/,
                                                  std::int32_t offset) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->changeTemperatureOffset(offset);
}

std::uint16_t SimulatedInstrument::moveElevator(std::int32_t bath, std::uint32_t position) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->motorController().elevate(position);
}

// Works in two steps, and the result is the code of the last step that ran. If stopPreheat answers
// 5, for example, moveTray returns 5 and the tray gets no order; if it answers 0, the result is
// that of positionTray.
std::uint16_t SimulatedInstrument::moveTray(std::int32_t bath, std::uint8_t position) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    // A running preheat parks its arm before the tray may turn.
    if (const std::uint16_t code = simulated->stopPreheat(); code != 0)
        return code;
    // Reached only after stopPreheat answered 0. Moving this call up would let the tray turn while
    // the arm may still be out.
    return simulated->motorController().positionTray(position);
}

// Ignored like the duty cycle of the sample cup heater.
void SimulatedInstrument::setTubeHeaterDutyCycle(std::int32_t /*bath*/, std::uint16_t /*dutyCycle*/) {}

void SimulatedInstrument::setValveStates(std::int32_t bath, std::uint16_t states) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->setValveStates(states);
}

void SimulatedInstrument::cancelActivity(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->cancelActivity();
}

// The temperature comes first and the bath second, the reverse of the other methods. Both are
// std::int32_t, so swapped arguments compile: (30, 1) asks bath 1, while (1, 30) looks for bath 30
// and answers 0. The temperature itself is not used.
std::uint8_t SimulatedInstrument::isCalibratedAtTarget(std::int32_t /*temperature*/, std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->isCalibratedAtTarget();
}

void SimulatedInstrument::startThermalSoak(std::int32_t bath, const TestParams& params) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startThermalSoak(params);
}

// The value is not used; training starts the same way whatever is passed.
void SimulatedInstrument::startSensorTraining(std::int32_t bath, std::uint16_t /*value*/) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startSensorTraining();
}

E_TLX60::CommandResult SimulatedInstrument::sendRestrictedParams(std::int32_t bath,
                                                                 const RestrictedParams& params) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->sendRestrictedParams(params);
}

E_TLX60::CommandResult SimulatedInstrument::sendWashParams(std::int32_t bath, const WashParams& params) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return {};
    return simulated->sendWashParams(params);
}

// A wrong bath number reads as not homed, so a loop waiting for true on such a number would not
// end.
bool SimulatedInstrument::trayMotorsHomed(std::int32_t bath) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return false;
    return simulated->motorController().allHomed();
}

void SimulatedInstrument::startBPipeWash(std::int32_t bath, std::int32_t solvent) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startBPipeWash(solvent);
}

void SimulatedInstrument::startWash(std::int32_t bath, std::int32_t solvent) {
    SimulatedBath* const simulated = bathAt(bath);
    if (!simulated)
        return;
    simulated->startWash(solvent);
}

// Takes effect in the simulation, unlike startDrain. The duration is passed on unchecked, so zero
// and negative values reach the bath too.
void SimulatedInstrument::startTimedDrain(std::int32_t bath, std::int64_t milliseconds) {
    if (SimulatedBath* const simulated = bathAt(bath))
        simulated->startTimedDrain(milliseconds);
}

void SimulatedInstrument::startTimedFill(std::int32_t bath, std::int64_t milliseconds,
                                         std::int32_t fillType) {
    if (SimulatedBath* const simulated = bathAt(bath))
        simulated->startTimedFill(milliseconds, fillType);
}

// The four flags have the same type, so only their order tells them apart: elevator, tray,
// translation, arm.
void SimulatedInstrument::setMotorHomeFlags(std::int32_t bath, std::uint8_t elevator, std::uint8_t tray,
                                            std::uint8_t translation, std::uint8_t arm) {
    if (SimulatedBath* const simulated = bathAt(bath))
        simulated->motorController().setHomedFlags(elevator, tray, translation, arm);
}

// Sets the sensors from outside, standing in for tubes that a real instrument would detect.
void SimulatedInstrument::setTubeSensors(std::int32_t bath, std::uint8_t mask) {
    if (SimulatedBath* const simulated = bathAt(bath))
        simulated->setTubeSensors(mask);
}

} // namespace E_TLX62
