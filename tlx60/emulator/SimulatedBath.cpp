/*
 * Plays a bath's hardware: one thread ramps the temperature and advances the preheat and the
 * running activity, while callers start activities and read the state under the same mutex. A
 * start method sets the activity type, its flag and its timer, then wakes the thread. The thread
 * ticks until nothing changes, notifies after a change and sleeps until the earliest deadline its
 * ticks asked for. There is one activity slot, so a new start replaces what was running. The model
 * has a mutex of its own; where both are held, the bath's is taken first.
 */
#include "tlx60/emulator/SimulatedBath.h"

#include "tlx60/emulator/BathErrorCode.h"
#include "tlx60/emulator/IClockSleeper.h"
#include "tlx60/emulator/ICommandErrorClient.h"
#include "tlx60/emulator/Model.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <algorithm>
#include <cstring>
#include <list>

namespace E_TLX62 {

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::int64_t kMicrosecondsPerMillisecond = 1'000;
// Efflux times are hundredths of a second.
constexpr std::int64_t kMicrosecondsPerEffluxUnit = 10'000;
// A fill to level 4 runs as level 2 when a fifth of its time fits the tube fill limit (offset 6 of
// the restricted parameters, in units of 0.1 s here).
constexpr std::size_t kMaxTubeFillOffset = 6;
constexpr std::int64_t kTubeFillUnit = 100'000;
// Draw delays (seconds) after an arrival at sensor 1, 2, 3.
constexpr std::size_t kDrawDelayOffset = 12;
// Soak seconds for levels 1-3 in the test parameters.
constexpr std::size_t kSoakTimeOffset = 16;
// Preheat settings inside the test method record.
constexpr std::size_t kPreheatOffset = 24;
// Wash parameters.
constexpr std::size_t kDryTubeSeconds = 0;
constexpr std::size_t kDryBPipeSeconds = 2;
// Each solvent has five bytes from offset 4: the cycle counts for levels 1 to 3, the step-1 limit
// and the step-2 factor. Solvent 2 starts at 4 + 2 x 5 = 14 and ends at 18, just before the drain
// seconds at 19.
constexpr std::size_t kSolventGroup = 4;
constexpr std::size_t kSolventGroupSize = 5;
constexpr std::size_t kStep1Limit = 3;
constexpr std::size_t kStep2Factor = 4;
constexpr std::size_t kWashDrainSeconds = 19;
constexpr std::size_t kWashDrySeconds = 20;
constexpr std::size_t kEmptyCupSeconds = 21;
// One count per solvent, at offsets 22 to 24.
constexpr std::size_t kBPipeCycles = 22;
constexpr std::int32_t kSolventCount = 3;
constexpr std::int64_t kRinseSeconds = 3;
// currentStep codes.
constexpr std::int32_t kFillStep = 4; // + level
constexpr std::int32_t kDrawDelayStep = 9;
constexpr std::int32_t kWashStep = 21;  // + 2 x solvent, + 1 for the second step
constexpr std::int32_t kBPipeStep = 27; // + 2 x solvent, + 1 for the second step
constexpr std::int32_t kWashDrainStep = 33;
constexpr std::int32_t kDryingStep = 34;
constexpr std::int64_t kTrainingMicroseconds = 5 * kMicrosecondsPerSecond;
constexpr std::int64_t kTripPointMicroseconds = 2 * kMicrosecondsPerSecond;
// The TE coolers need a main board (board type 0) with firmware above 107.
constexpr std::uint16_t kMainBoard = 0;
constexpr std::uint16_t kCoolerFirmware = 107;
constexpr std::uint32_t kCoolersBit = 1u << 18;
constexpr std::uint16_t kCapabilityArm = 2;
constexpr std::uint16_t kCapabilityCoolers = 1;
constexpr std::uint16_t kStatusCoolers = 1u << 3;
// Attached-boards answer while the count is pending.
constexpr std::uint8_t kNoBoardsAnswer = 255;
// Tube types with three trained sensors; the others have two.
constexpr std::uint16_t kThreeSensorTubes[] = {1, 4, 5, 7};
constexpr std::uint8_t kAllSensors = 0x0F;
// A cycle that keeps changing the state is cut off after this many at one instant, and the bath
// polls again a millisecond later as the firmware would.
constexpr int kMaxCyclesPerWake = 64;
constexpr std::chrono::milliseconds kFallbackPoll{1};

std::int64_t seconds(std::int64_t value) {
    return value * kMicrosecondsPerSecond;
}

} // namespace

// The motors, timers and sleeper are built from m_clock, and the motors from m_onChange too, so
// those two members must be declared before them: members are initialised in declaration order.
SimulatedBath::SimulatedBath(std::shared_ptr<IClock> clock, std::function<void()> onChange)
    : m_clock(std::move(clock)), m_onChange(std::move(onChange)), m_motors(m_clock, m_onChange),
      m_hw(*m_clock), m_rampTimer(*m_clock), m_sleeper(m_clock->makeSleeper()) {
    m_rampTimer.setDuration(kRampPeriod.count());
}

// Stopping the sleeper makes sleepUntil return false, which ends the loop in run. The join must
// follow, as the thread uses this object's members; a bath that was never started has no thread to
// join.
SimulatedBath::~SimulatedBath() {
    m_sleeper->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void SimulatedBath::setIndex(std::int32_t bath) {
    std::lock_guard lock(m_mutex);
    m_index = bath;
}

void SimulatedBath::setModel(std::shared_ptr<Model> model) {
    std::lock_guard lock(m_modelMutex);
    m_model = std::move(model);
}

// Runs the access under the model mutex, or returns false without running it when no model is set.
// An access must not take the bath mutex: clearTemperatureOffset and trainingTick call this while
// holding it, so the opposite order could deadlock.
template <class Access> bool SimulatedBath::withModel(Access&& access) {
    std::lock_guard lock(m_modelMutex);
    if (!m_model)
        return false;
    access(*m_model);
    return true;
}

// A second call does nothing, since the thread stays joinable until the destructor joins it.
void SimulatedBath::start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

std::uint16_t SimulatedBath::errorCode(std::uint16_t number) const {
    return bathErrorCode(number, m_index);
}

void SimulatedBath::wake() {
    m_sleeper->wake();
}

// runCycles calls this after releasing the bath mutex, so the callback can read the bath through
// its getters.
void SimulatedBath::notify() {
    if (m_onChange)
        m_onChange();
}

// ---- the thread

void SimulatedBath::run() {
    // Starting from the present time makes the first cycle run at once.
    IClock::TimePoint next = m_clock->now();
    while (m_sleeper->sleepUntil(next))
        next = runCycles();
}

// Ticks repeatedly because one tick may only open the way for the next: a wash phase that ends in
// one cycle is followed up in another. A copy of the state taken before the ticks shows whether
// anything changed; only a cycle without change supplies the time to sleep until.
IClock::TimePoint SimulatedBath::runCycles() {
    for (int cycle = 0; cycle < kMaxCyclesPerWake; ++cycle) {
        bool changed = false;
        bool stopPreheatNow = false;
        IClock::TimePoint next = IClock::kNever;
        {
            std::lock_guard lock(m_mutex);
            // Deadlines are collected anew in each cycle, since those noted before a change may
            // belong to a phase that has ended.
            m_nextWake = IClock::kNever;
            const Hardware before = m_hw;
            rampTick();
            stopPreheatNow = preheatCheck();
            activityTick();
            changed = !(before == m_hw);
            next = m_nextWake;
        }
        // Outside the mutex: stopping the preheat parks the arm.
        if (stopPreheatNow) {
            stopPreheat();
            changed = true;
        }
        if (!changed)
            return next;
        notify();
    }
    return m_clock->now() + kFallbackPoll;
}

// Keeps the earliest of the requested times; m_nextWake is guarded by the bath mutex.
void SimulatedBath::wakeAt(IClock::TimePoint when) {
    m_nextWake = std::min(m_nextWake, when);
}

// Besides answering, this books a wake-up at the deadline when the timer still runs. A tick that
// tested the timer directly would leave the thread asleep past the deadline.
bool SimulatedBath::expired(const ProcedureTimer& timer) {
    if (timer.expired())
        return true;
    wakeAt(timer.deadline());
    return false;
}

// Like expired, but for a point within the timer's run; it books the wake-up for that point.
bool SimulatedBath::reached(const ProcedureTimer& timer, std::int64_t microseconds) {
    if (timer.elapsed() >= microseconds)
        return true;
    wakeAt(timer.startTime() + std::chrono::microseconds(microseconds));
    return false;
}

// Skips the whole periods that have passed and keeps the remainder, so the ramp's rhythm is not
// shifted by a late wake-up.
void SimulatedBath::catchUpRamp() {
    const std::int64_t elapsed = m_rampTimer.elapsed();
    if (elapsed >= m_rampTimer.duration())
        m_rampTimer.skipPeriods(elapsed / m_rampTimer.duration());
}

void SimulatedBath::rampTick() {
    // The ramp timer restarts at every expiry; while the bath rests at its set point nothing moves,
    // so the thread need not wake for it.
    const bool due = m_rampTimer.expired();
    catchUpRamp();
    std::int32_t& temperature = m_hw.bathTemperature;
    const std::int32_t target = m_hw.targetTemperature;
    if (temperature == target)
        return;
    // A wake-up moves the temperature by one step at most, however many periods were skipped; min
    // and max keep the last step from passing the target.
    if (due) {
        if (temperature < target)
            temperature = std::min(target, temperature + kRampStep);
        else
            temperature = std::max(target, temperature - kRampStep);
    }
    if (temperature != target)
        wakeAt(m_rampTimer.deadline());
}

// Returns whether the preheat has to stop; the caller does the stopping. With minimum 30 s and
// maximum 60 s, preheatReached is set at 30 s and the stop follows at 60 s. With maximum 0 it
// stops at 30 s if no sample is in the tube, otherwise once the tube has been dried.
bool SimulatedBath::preheatCheck() {
    if (!m_hw.preheatActive)
        return false;
    const PreheatSettings settings = preheatSettingsLocked();
    bool stop = false;
    if (expired(m_hw.preheatTimer)) {
        m_hw.preheatReached = 1;
        if (settings.maximumTime == 0 && m_hw.sampleInTube == 0)
            stop = true;
    }
    if (settings.maximumTime != 0 && expired(m_hw.holdTimer))
        stop = true;
    return stop;
}

// Resets what the activities share but no activity flag, so each caller clears its own. The
// covered sensors and the measured level stay, because the drain, the soak and a repeated fill
// still need them.
void SimulatedBath::finishActivity() {
    m_hw.activityType = kNoActivity;
    m_hw.currentStep = 0;
    m_hw.fillLevel = 0;
    m_hw.opTime = 0;
    m_hw.opTimer.setDuration(0);
}

void SimulatedBath::activityTick() {
    std::array<std::uint8_t, 8>& flags = m_hw.activityFlags;
    switch (m_hw.activityType) {
    case kNoActivity:
        // Clears a step code left behind without an activity, but leaves it while fillLevel is
        // set, as after a cancelled fill.
        if (m_hw.currentStep != 0 && m_hw.fillLevel == 0)
            m_hw.currentStep = 0;
        break;
    case kFill:
        fillTick();
        break;
    case kDrawDelay:
        if (expired(m_hw.opTimer)) {
            flags[kFilling] = 0;
            finishActivity();
        }
        break;
    case kThermalSoak:
        if (expired(m_hw.opTimer)) {
            flags[kSoaking] = 0;
            finishActivity();
        }
        break;
    case kDrain:
        drainTick();
        break;
    case kEmptyCup:
    case kDryBPipe:
    case kDryTube: {
        const Flag flag = m_hw.activityType == kEmptyCup   ? kEmptyingCup
                          : m_hw.activityType == kDryBPipe ? kDryingBPipe
                                                           : kDryingTube;
        const bool done = expired(m_hw.opTimer);
        flags[flag] = done ? 0 : 1;
        if (done) {
            // A dried tube holds no sample, which also lets a preheat without maximum time end in
            // preheatCheck.
            if (m_hw.activityType == kDryTube)
                m_hw.sampleInTube = 0;
            finishActivity();
        }
        break;
    }
    case kBPipeWash:
        washTick(true);
        break;
    case kWash:
        washTick(false);
        break;
    case kSensorTraining:
        trainingTick();
        break;
    case kTripPointUpdate:
        if (!expired(m_hw.opTimer)) {
            flags[kTraining] = 1;
        } else {
            // Both sets of trip points become ready here, as startSetTripPoints and
            // startRuntimeTripPointAdjust share this activity.
            flags[kTraining] = 0;
            m_hw.runtimeTripPoints.ready = 1;
            m_hw.tripPoints.ready = 1;
            finishActivity();
        }
        break;
    default:
        break;
    }
}

// ---- fill and drain

void SimulatedBath::fillTick() {
    // The sensors are covered from the bottom up at multiples of stepTime. A 30 s fill to level 3
    // has a stepTime of 10 s and covers them at 0, 10, 20 and 30 s; to level 1 stepTime is 30 s,
    // so sensor 1 is covered at the end. The order of the branches matters there: at 30 s the last
    // one would hold as well, but sensor 1 is tested first.
    m_hw.sampleInTube = 1;
    std::uint8_t& covered = m_hw.coveredMask;
    // One sensor per cycle, the first that applies.
    if (!(covered & 1)) {
        covered |= 1;
    } else if (!(covered & 2) && reached(m_hw.opTimer, m_hw.stepTime)) {
        covered |= 2;
        if (m_hw.fillLevel == 1)
            arrival(1);
    } else if (!(covered & 4) && reached(m_hw.opTimer, 2 * m_hw.stepTime)) {
        covered |= 4;
        if (m_hw.fillLevel == 2)
            arrival(2);
    } else if (!(covered & 8) && expired(m_hw.opTimer)) {
        covered |= 8;
        arrival(3);
    }
}

// The level reached is kept for the soak, the drain result and a repeated fill. The delay byte is
// at 12 + sensor, so sensor 2 uses byte 14. While the delay runs the filling flag stays set, and
// activityTick clears it at the end; without a delay the fill ends here.
void SimulatedBath::arrival(std::size_t sensor) {
    m_hw.measuredLevel = m_hw.fillLevel;
    const std::uint8_t delay = m_hw.restrictedParams[kDrawDelayOffset + sensor];
    if (delay > 0) {
        m_hw.activityType = kDrawDelay;
        m_hw.opTimer.setDuration(seconds(delay));
        m_hw.currentStep = kDrawDelayStep;
    } else {
        m_hw.activityFlags[kFilling] = 0;
        finishActivity();
    }
}

// Needs the bath mutex. The last measurement is cleared first, so a reader sees zeros until the
// drain is done. The highest covered sensor gives the level, and a tube with nothing above the
// lowest sensor ends the drain at once. Negative times count as 0.
void SimulatedBath::startDrainLocked(std::int64_t milliseconds) {
    m_hw.lastEffluxTime = 0;
    m_hw.lastLevel = 0;
    m_hw.activityType = kDrain;
    m_hw.opTime = std::max<std::int64_t>(milliseconds, 0) * kMicrosecondsPerMillisecond;
    m_hw.opTimer.setDuration(m_hw.opTime);
    if (m_hw.coveredMask & 8) {
        m_hw.stepTime = m_hw.opTime / 3;
        m_hw.fillLevel = 3;
    } else if (m_hw.coveredMask & 4) {
        m_hw.stepTime = m_hw.opTime / 2;
        m_hw.fillLevel = 2;
    } else if (m_hw.coveredMask & 2) {
        m_hw.stepTime = m_hw.opTime;
        m_hw.fillLevel = 1;
    } else {
        finishActivity();
    }
}

// Uncovers at most one sensor per cycle, from the top down. A 30 s drain from level 2 has a
// stepTime of 15 s: sensor 2 clears at once, sensor 1 at 15 s and the lowest at 30 s.
void SimulatedBath::drainTick() {
    std::uint8_t& covered = m_hw.coveredMask;
    const std::int32_t level = m_hw.fillLevel;
    if (covered & 8) {
        covered &= std::uint8_t(~8);
    } else if (covered & 4) {
        if (level != 3) {
            covered &= std::uint8_t(~4);
        } else if (reached(m_hw.opTimer, m_hw.opTime - m_hw.stepTime)) {
            covered &= std::uint8_t(~4);
            m_hw.opTime -= m_hw.stepTime;
        }
    } else if (covered & 2) {
        if (level != 2 && level != 3) {
            covered &= std::uint8_t(~2);
        } else if (reached(m_hw.opTimer, m_hw.opTime - m_hw.stepTime)) {
            covered &= std::uint8_t(~2);
            m_hw.opTime -= m_hw.stepTime;
        }
    } else if (!((covered & 1) && level >= 1 && level <= 3 && !expired(m_hw.opTimer))) {
        covered = 0;
        // The efflux time is what the timer really measured, not the requested time: 30 s become
        // 3000 units. It is reported with the level noted when the tube was filled.
        m_hw.lastEffluxTime = std::uint32_t(m_hw.opTimer.elapsed() / kMicrosecondsPerEffluxUnit);
        m_hw.lastLevel = std::uint32_t(m_hw.measuredLevel);
        finishActivity();
    }
}

// Prefers the loaded test method and otherwise asks the model; without a model all bytes are 0. It
// takes the bath mutex itself and releases it before the model is read, so callers must not hold
// it.
RestrictedParams SimulatedBath::currentRestrictedParams() {
    {
        std::lock_guard lock(m_mutex);
        if (m_hw.localMethodValid)
            return m_hw.localMethod.restrictedParams;
    }
    RestrictedParams params{};
    withModel([&](Model& model) { model.getCurrentRestrictedParams(m_index, params); });
    return params;
}

void SimulatedBath::startTimedFill(std::int64_t milliseconds, std::int32_t level) {
    std::int32_t fillLevel = level;
    {
        std::lock_guard lock(m_mutex);
        // Level 5 repeats the last measured level, or is treated as level 4 when there is none.
        if (level == 5)
            fillLevel = m_hw.measuredLevel != 0 ? m_hw.measuredLevel : 4;
    }
    std::uint16_t maxTubeFill = 0;
    // Read between the two locked sections, because currentRestrictedParams locks the bath mutex
    // itself.
    if (fillLevel == 4)
        maxTubeFill = readField<std::uint16_t>(currentRestrictedParams(), kMaxTubeFillOffset);
    {
        std::lock_guard lock(m_mutex);
        m_hw.activityFlags[kFilling] = 1;
        m_hw.activityType = kFill;
        m_hw.fillLevel = fillLevel;
        m_hw.opTime = std::max<std::int64_t>(milliseconds, 0) * kMicrosecondsPerMillisecond;
        m_hw.opTimer.setDuration(m_hw.opTime);
        // Level 4 lets the time choose the bulb. For a 60 s fill a fifth is 12 s: a limit of 120,
        // that is 12 s, still gives level 2, while 119 gives level 1.
        if (m_hw.fillLevel == 4)
            m_hw.fillLevel = m_hw.opTime / 5 <= std::int64_t(maxTubeFill) * kTubeFillUnit ? 2 : 1;
        switch (m_hw.fillLevel) {
        case 0:
        case 1:
            m_hw.stepTime = m_hw.opTime;
            break;
        case 2:
            m_hw.stepTime = m_hw.opTime / 2;
            break;
        case 3:
            m_hw.stepTime = m_hw.opTime / 3;
            break;
        default:
            finishActivity();
            break;
        }
        // The step code shows the level chosen above, not the requested one: a level 4 request
        // that runs as level 2 shows 4 + 2 = 6.
        if (m_hw.activityType == kFill)
            m_hw.currentStep = kFillStep + m_hw.fillLevel;
    }
    wake();
}

void SimulatedBath::startTimedDrain(std::int64_t milliseconds) {
    {
        std::lock_guard lock(m_mutex);
        startDrainLocked(milliseconds);
    }
    wake();
}

// Needs the bath mutex. preheatState is left alone because it follows the arm: stopPreheat clears
// it only after the arm was moved back without error.
void SimulatedBath::clearPreheatLocked() {
    m_hw.preheatWords[0] = m_hw.preheatWords[1] = 0;
    m_hw.preheatActive = 0;
    m_hw.preheatReached = 0;
    m_hw.preheatTimer.setDuration(0);
    m_hw.holdTimer.setDuration(0);
}

void SimulatedBath::stopActivity() {
    m_motors.requestAbort();
    {
        std::lock_guard lock(m_mutex);
        m_hw.valveStates = 0;
        clearPreheatLocked();
        // Saved before finishActivity sets opTime to 0; otherwise the drain below would have no
        // duration after a stopped fill.
        const std::int64_t interrupted = m_hw.opTime;
        // A stopped fill is over, draw delay included: it no longer shows as filling.
        if (m_hw.activityType == kFill || m_hw.activityType == kDrawDelay) {
            m_hw.activityFlags[kFilling] = 0;
            finishActivity();
        }
        // Liquid in the tube is drained over the time of the interrupted activity.
        if (m_hw.coveredMask != 0)
            startDrainLocked(interrupted / kMicrosecondsPerMillisecond);
    }
    wake();
}

MeasurementRecord SimulatedBath::getLastMeasurement() {
    std::lock_guard lock(m_mutex);
    return {m_hw.lastEffluxTime, m_hw.lastLevel};
}

void SimulatedBath::startThermalSoak(const TestParams& params) {
    {
        std::lock_guard lock(m_mutex);
        // The soak time depends on the level last filled: level 1 reads the 32-bit value at 16 + 4
        // = 20, level 3 the one at 28. Any other level soaks for 0 s, so the activity ends at the
        // thread's next tick.
        const std::int32_t level = m_hw.measuredLevel;
        const std::uint32_t soak =
            level >= 1 && level <= 3
                ? readField<std::uint32_t>(params, kSoakTimeOffset + 4 * std::size_t(level))
                : 0;
        m_hw.activityFlags[kSoaking] = 1;
        m_hw.activityType = kThermalSoak;
        m_hw.opTimer.setDuration(seconds(soak));
    }
    wake();
}

// Refused while a step code is shown, since a running fill still reads its draw delay from these
// bytes. The error code is made for this bath's index.
E_TLX60::CommandResult SimulatedBath::sendRestrictedParams(const RestrictedParams& params) {
    std::lock_guard lock(m_mutex);
    if (m_hw.currentStep != 0)
        return {errorCode(kRestrictedParamsBusy), 1};
    m_hw.restrictedParams = params;
    return {0, 1};
}

// Refused while a step code is shown, because washTick reads its limits and durations from these
// bytes in every cycle.
E_TLX60::CommandResult SimulatedBath::sendWashParams(const WashParams& params) {
    std::lock_guard lock(m_mutex);
    if (m_hw.currentStep != 0)
        return {errorCode(kWashParamsBusy), 1};
    m_hw.washParams = params;
    return {0, 1};
}

// ---- wash

void SimulatedBath::startWash(std::int32_t solvent) {
    if (solvent < 0 || solvent >= kSolventCount)
        return;
    {
        std::lock_guard lock(m_mutex);
        const WashParams& wash = m_hw.washParams;
        const std::size_t group = kSolventGroup + kSolventGroupSize * std::size_t(solvent);
        // The last drain's level picks the cycle count, with level 1 and no level sharing the
        // first byte. Solvent 1 after level 3 reads byte 9 + 2 = 11. A drain that is still running
        // has set lastLevel to 0, so the wash should start after it has ended.
        const std::size_t byLevel = m_hw.lastLevel == 2 ? 1 : m_hw.lastLevel == 3 ? 2 : 0;
        m_hw.solvent = solvent;
        m_hw.activityFlags[kWashing] = 1;
        m_hw.activityType = kWash;
        m_hw.washStep = 0;
        m_hw.washCyclesLeft = wash[group + byLevel];
    }
    wake();
}

// The B pipe has one cycle count per solvent, whatever the level; a solvent outside 0 to 2 is
// ignored.
void SimulatedBath::startBPipeWash(std::int32_t solvent) {
    if (solvent < 0 || solvent >= kSolventCount)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_hw.solvent = solvent;
        m_hw.activityFlags[kBPipeWashing] = 1;
        m_hw.activityType = kBPipeWash;
        m_hw.washStep = 0;
        m_hw.washCyclesLeft = m_hw.washParams[kBPipeCycles + std::size_t(solvent)];
    }
    wake();
}

// Even wash steps start a phase and odd ones wait for its end; step 0 also ends the wash when no
// cycles are left. The tube runs rinse, second step, drain and dry, and the B pipe goes from the
// second step straight to drying. With solvent 1 the tube shows the codes 23, 24, 33 and 34. With
// factor 2, drain 10 s and dry 5 s a tube cycle takes 3 + 6 + 10 + 15 = 34 s.
void SimulatedBath::washTick(bool bPipe) {
    const WashParams& wash = m_hw.washParams;
    const std::size_t group = kSolventGroup + kSolventGroupSize * std::size_t(m_hw.solvent);
    const std::int32_t firstStep = (bPipe ? kBPipeStep : kWashStep) + 2 * m_hw.solvent;
    const auto phase = [&](std::int32_t step, std::int64_t microseconds) {
        m_hw.currentStep = step;
        m_hw.opTime = microseconds;
        m_hw.opTimer.setDuration(microseconds);
    };
    bool done = false;
    switch (m_hw.washStep) {
    case 0:
        if (m_hw.washCyclesLeft == 0) {
            done = true;
            break;
        }
        phase(firstStep, seconds(kRinseSeconds));
        --m_hw.washCyclesLeft;
        m_hw.washStep = 1;
        break;
    case 1:
        if (expired(m_hw.opTimer)) {
            m_hw.washStep = 2;
        } else {
            // A rinse that runs past the solvent's step-1 limit is a wash fault.
            const std::int64_t limit = seconds(wash[group + kStep1Limit]);
            if (m_hw.opTimer.elapsed() > limit) {
                reportError(errorCode(kWashStepTooLong), 1);
                done = true;
            } else {
                // The limit is exceeded only when the elapsed time is greater than it, so the
                // wake-up is one microsecond later. A limit of 2 s ends the 3 s rinse early with
                // an error; with 3 s or more the rinse normally expires first.
                wakeAt(m_hw.opTimer.startTime() + std::chrono::microseconds(limit + 1));
            }
        }
        break;
    case 2:
        phase(firstStep + 1, seconds(kRinseSeconds * wash[group + kStep2Factor]));
        m_hw.washStep = 3;
        break;
    case 3:
        if (expired(m_hw.opTimer))
            m_hw.washStep = bPipe ? 6 : 4;
        break;
    case 4:
        phase(kWashDrainStep, seconds(wash[kWashDrainSeconds]));
        m_hw.washStep = 5;
        break;
    case 5:
        if (expired(m_hw.opTimer))
            m_hw.washStep = 6;
        break;
    case 6:
        // For the tube the drain seconds are added to the drying time; the B pipe dries for its
        // drying seconds alone.
        phase(kDryingStep, bPipe ? seconds(wash[kWashDrySeconds])
                                 : seconds(std::int64_t(wash[kWashDrainSeconds]) + wash[kWashDrySeconds]));
        m_hw.washStep = 7;
        break;
    case 7:
        if (expired(m_hw.opTimer))
            m_hw.washStep = 0;
        break;
    default:
        done = true;
        break;
    }
    m_hw.activityFlags[bPipe ? kBPipeWashing : kWashing] = done ? 0 : 1;
    if (done)
        finishActivity();
}

void SimulatedBath::startEmptyCup() {
    {
        std::lock_guard lock(m_mutex);
        m_hw.activityFlags[kEmptyingCup] = 1;
        m_hw.activityType = kEmptyCup;
        // The duration is taken from the wash parameters at the start, so they must have been sent
        // before; parameters sent later do not change a running timer. The two drying activities
        // work the same way.
        m_hw.opTimer.setDuration(seconds(m_hw.washParams[kEmptyCupSeconds]));
    }
    wake();
}

void SimulatedBath::startDryBPipe() {
    {
        std::lock_guard lock(m_mutex);
        m_hw.activityFlags[kDryingBPipe] = 1;
        m_hw.activityType = kDryBPipe;
        m_hw.opTimer.setDuration(seconds(readField<std::uint16_t>(m_hw.washParams, kDryBPipeSeconds)));
    }
    wake();
}

void SimulatedBath::startDryTube() {
    {
        std::lock_guard lock(m_mutex);
        m_hw.activityFlags[kDryingTube] = 1;
        m_hw.activityType = kDryTube;
        m_hw.opTimer.setDuration(seconds(readField<std::uint16_t>(m_hw.washParams, kDryTubeSeconds)));
    }
    wake();
}

ActivityFlags SimulatedBath::getActivityFlags() {
    std::lock_guard lock(m_mutex);
    const std::array<std::uint8_t, 8>& f = m_hw.activityFlags;
    // The values are matched to the fields of ActivityFlags by position, so a change of order
    // there has to be repeated here.
    return {f[kFilling],      f[kSoaking], f[kTraining],    f[kEmptyingCup],
            f[kBPipeWashing], f[kWashing], f[kDryingBPipe], f[kDryingTube]};
}

std::int32_t SimulatedBath::getCurrentStep() {
    std::lock_guard lock(m_mutex);
    return m_hw.currentStep;
}

void SimulatedBath::resetCurrentStep(std::uint32_t) {
    {
        std::lock_guard lock(m_mutex);
        m_hw.currentStep = 0;
    }
    wake();
}

// Unlike stopActivity this leaves the liquid where it is and starts no drain. A cancelled fill
// keeps its step code while fillLevel is set, and sendRestrictedParams refuses until
// resetCurrentStep has cleared it.
void SimulatedBath::cancelActivity() {
    {
        std::lock_guard lock(m_mutex);
        m_hw.activityType = kNoActivity;
        m_hw.activityFlags[kFilling] = 0;
    }
    wake();
}

void SimulatedBath::setTubeSensors(std::uint8_t mask) {
    {
        std::lock_guard lock(m_mutex);
        m_hw.coveredMask = mask;
        // The level follows from the highest covered sensor: mask 0x07 gives level 2, and mask
        // 0x01 gives 0.
        m_hw.measuredLevel = (mask & 8) ? 3 : (mask & 4) ? 2 : (mask & 2) ? 1 : 0;
    }
    wake();
}

// ---- temperature

std::int32_t SimulatedBath::getBathTemperature() {
    std::lock_guard lock(m_mutex);
    return m_hw.bathTemperature;
}

std::int32_t SimulatedBath::getTargetTemperature() {
    std::lock_guard lock(m_mutex);
    return m_hw.targetTemperature;
}

void SimulatedBath::setTargetTemperature(std::int32_t temperature) {
    {
        std::lock_guard lock(m_mutex);
        // The ramp goes on in the rhythm it kept while the bath rested.
        catchUpRamp();
        m_hw.targetTemperature = temperature;
        // The sensor training belongs to one temperature, so a new target drops the trained and
        // open masks.
        m_hw.trainedMask = 0;
        m_hw.openMask = 0;
    }
    wake();
}

// Target and temperature are set together, so rampTick finds nothing to move.
void SimulatedBath::startSettledAt(std::int32_t temperature) {
    {
        std::lock_guard lock(m_mutex);
        m_hw.targetTemperature = temperature;
        m_hw.bathTemperature = temperature;
    }
    wake();
}

// The bath's own record is updated first, with or without a model. The model then stores the
// offset under the temperature of the bath settings and marks it calibrated; an offset of -1 is
// not stored, and neither is any offset when the settings cannot be read.
void SimulatedBath::changeTemperatureOffset(std::int32_t offset) {
    {
        std::lock_guard lock(m_mutex);
        m_hw.pendingOffset = offset;
        m_hw.pendingOffsetFlags[0] = 1;
        m_hw.pendingOffsetFlags[1] = 1;
        m_hw.offsetRecord = {offset, 1, 1};
    }
    withModel([&](Model& model) {
        BathSettings settings;
        if (!model.getBathSettings(m_index, settings))
            return;
        model.setBathSettings(m_index, settings);
        if (offset != -1) {
            model.setTemperatureOffset(m_index, offset, settings.temperature);
            model.setTemperatureCalibrated(m_index, true, settings.temperature);
        }
    });
}

void SimulatedBath::clearTemperatureOffset() {
    // The model work is done while holding the bath mutex; an exception releases it on its way out.
    std::lock_guard lock(m_mutex);
    m_hw.pendingOffset = 0;
    m_hw.pendingOffsetFlags[0] = 0;
    m_hw.pendingOffsetFlags[1] = 1;
    withModel([&](Model& model) {
        BathSettings settings;
        const bool present = model.getBathSettings(m_index, settings);
        std::int32_t offset = 0;
        bool calibrated = false;
        model.getTemperatureOffset(m_index, offset, settings.temperature);
        model.isTemperatureCalibrated(m_index, calibrated, settings.temperature);
        if (!present)
            return;
        // Only with readable settings is there a temperature to store under; the offset there
        // becomes 0 and uncalibrated. The record returned by getOffsetRecord is not touched here.
        model.setBathSettings(m_index, settings);
        model.setTemperatureOffset(m_index, 0, settings.temperature);
        model.setTemperatureCalibrated(m_index, false, settings.temperature);
    });
}

void SimulatedBath::loadTemperatureOffset() {
    // Stays as it is when there is no model or no bath settings: offset 0, not calibrated. The
    // last field is 1 in either case, so a reader gets an answer even then.
    OffsetRecord record{0, 0, 1};
    withModel([&](Model& model) {
        BathSettings settings;
        const bool present = model.getBathSettings(m_index, settings);
        std::int32_t offset = 0;
        bool calibrated = false;
        model.getTemperatureOffset(m_index, offset, settings.temperature);
        model.isTemperatureCalibrated(m_index, calibrated, settings.temperature);
        if (present)
            record = {offset, std::uint8_t(calibrated ? 1 : 0), 1};
    });
    std::lock_guard lock(m_mutex);
    m_hw.offsetRecord = record;
}

OffsetRecord SimulatedBath::getOffsetRecord() {
    std::lock_guard lock(m_mutex);
    return m_hw.offsetRecord;
}

std::uint8_t SimulatedBath::isCalibratedAtTarget() {
    std::lock_guard lock(m_mutex);
    return m_hw.offsetRecord.calibrated;
}

// Needs the bath mutex. An unknown main board counts as firmware 0, which keeps the coolers
// unavailable until loadBoardTable has filled the table.
std::uint16_t SimulatedBath::mainFirmwareLocked() const {
    const auto board = m_hw.boardTable.find(kMainBoard);
    return board == m_hw.boardTable.end() ? 0 : board->second;
}

// Switching on takes firmware 108 or later: with 107 or no main board the bit is cleared instead.
// Switching off works with any firmware.
void SimulatedBath::setTECoolers(bool on) {
    std::lock_guard lock(m_mutex);
    if (mainFirmwareLocked() > kCoolerFirmware && on)
        m_hw.statusBits |= kCoolersBit;
    else
        m_hw.statusBits &= ~kCoolersBit;
}

std::uint16_t SimulatedBath::getCapabilities() {
    std::lock_guard lock(m_mutex);
    // The result is 2 without coolers and 2 + 1 = 3 with them.
    return kCapabilityArm | (mainFirmwareLocked() > kCoolerFirmware ? kCapabilityCoolers : 0);
}

std::uint16_t SimulatedBath::getStatusWord() {
    std::lock_guard lock(m_mutex);
    return (m_hw.statusBits & kCoolersBit) ? kStatusCoolers : 0;
}

// ---- preheat

PreheatSettings SimulatedBath::preheatSettingsLocked() const {
    PreheatSettings settings;
    // The preheat settings are bytes inside the method record, and copying them avoids an access
    // through a wrongly typed or misaligned pointer. The settings must fit in the record behind
    // offset 24.
    std::memcpy(&settings, reinterpret_cast<const std::uint8_t*>(&m_hw.localMethod) + kPreheatOffset,
                sizeof(settings));
    return settings;
}

// The mutex is released while the arm moves, so the bath can go on meanwhile. An active preheat or
// type 0 returns 0 without doing anything; if the arm fails its code is returned and no preheat
// starts.
std::uint16_t SimulatedBath::startPreheat() {
    PreheatSettings settings;
    {
        std::lock_guard lock(m_mutex);
        settings = preheatSettingsLocked();
        if (m_hw.preheatActive || settings.type == 0)
            return 0;
    }
    const std::uint16_t code = m_motors.positionArm(1);
    if (code != 0)
        return code;
    {
        std::lock_guard lock(m_mutex);
        m_hw.preheatWords[0] = m_hw.preheatWords[1] = settings.temperature;
        m_hw.preheatActive = 1;
        m_hw.preheatReached = 0;
        m_hw.preheatState = 1;
        // Both timers start once the arm is in place, so the time it takes to move does not count
        // as preheating.
        m_hw.preheatTimer.setDuration(seconds(settings.minimumTime));
        m_hw.holdTimer.setDuration(seconds(settings.maximumTime));
    }
    wake();
    return 0;
}

// The preheat ends even when the arm cannot be moved back; then preheatState keeps its value and
// the caller gets the motor's code. Both locked sections take the bath mutex, which is why
// runCycles calls this outside its own.
std::uint16_t SimulatedBath::stopPreheat() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_hw.preheatActive)
            return 0;
    }
    const std::uint16_t code = m_motors.positionArm(0);
    {
        std::lock_guard lock(m_mutex);
        if (code == 0)
            m_hw.preheatState = 0;
        clearPreheatLocked();
    }
    wake();
    return code;
}

PreheatSettings SimulatedBath::getPreheatSettings() {
    std::lock_guard lock(m_mutex);
    return preheatSettingsLocked();
}

// Writes into the local method record even when no test method is loaded; loadTestMethod keeps
// these bytes when one arrives.
void SimulatedBath::setPreheatSettings(const PreheatSettings& settings) {
    {
        std::lock_guard lock(m_mutex);
        std::memcpy(reinterpret_cast<std::uint8_t*>(&m_hw.localMethod) + kPreheatOffset, &settings,
                    sizeof(settings));
    }
    wake();
}

PreheatProgress SimulatedBath::getPreheatProgress() {
    std::lock_guard lock(m_mutex);
    return {m_hw.preheatState,
            {m_hw.preheatWords[0], m_hw.preheatWords[1]},
            m_hw.preheatActive,
            m_hw.preheatReached};
}

// ---- sensors

void SimulatedBath::startSensorTraining() {
    {
        std::lock_guard lock(m_mutex);
        m_hw.activityFlags[kTraining] = 1;
        m_hw.activityType = kSensorTraining;
        m_hw.opTimer.setDuration(kTrainingMicroseconds);
        // No sensor counts as trained until trainingTick has finished; after a failed training the
        // mask is still 0.
        m_hw.trainedMask = 0;
    }
    wake();
}

// Runs on the bath's thread with the bath mutex held, which reportError relies on. The flag and
// the activity are cleared before the model is asked, so a failure below cannot leave the training
// running.
void SimulatedBath::trainingTick() {
    if (!expired(m_hw.opTimer)) {
        m_hw.activityFlags[kTraining] = 1;
        return;
    }
    m_hw.activityFlags[kTraining] = 0;
    finishActivity();
    // A failing store must not end the bath's thread: the training ends without trained sensors and
    // the procedure waiting for it ends with the error.
    try {
        TubeSettings tube;
        // Set beforehand, so that without a model the default tube type decides the number of
        // sensors.
        tube.tubeType = Model::kDefaultTubeType;
        withModel([&](Model& model) { model.getTubeSettingsWithConstants(tube, m_index); });
        const bool threeSensors = std::find(std::begin(kThreeSensorTubes), std::end(kThreeSensorTubes),
                                            tube.tubeType) != std::end(kThreeSensorTubes);
        // The mask has one bit per sensor from the lowest: 7 stands for three sensors and 3 for
        // two.
        m_hw.trainedMask = threeSensors ? 7 : 3;
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        reportError(errorCode(kTrainingFailed), 1);
    } catch (const std::exception& exception) {
        HVXCMN::HVXHardwareException wrapped(
            std::string("E_TLX62::SimulatedBath - sensor training failed: ") + exception.what());
        wrapped << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(wrapped);
        reportError(errorCode(kTrainingFailed), 1);
    }
}

void SimulatedBath::sendSensorTrainLevels(const SensorValues& levels, const SensorValues& tripPoints) {
    {
        std::lock_guard lock(m_mutex);
        m_hw.trainLevels = levels;
        m_hw.tripPoints = tripPoints;
        m_hw.trainLevels.ready = 1;
    }
    // The masks are read into locals with the bath mutex released and stored under a second lock.
    // Without a model the bath keeps the masks it had.
    std::uint8_t open = 0;
    std::uint8_t shorted = 0;
    std::uint8_t trained = 0;
    if (!withModel([&](Model& model) { model.getSensorStatusMasks(open, shorted, trained, m_index); }))
        return;
    std::lock_guard lock(m_mutex);
    m_hw.openMask = open;
    m_hw.shortedMask = shorted;
    m_hw.trainedMask = trained;
}

void SimulatedBath::requestTrainingLevels() {
    {
        std::lock_guard lock(m_mutex);
        m_hw.trainLevels.ready = 0;
    }
    std::lock_guard lock(m_mutex);
    m_hw.trainLevels.ready = 1;
}

// Shifts all values by the signed delta in 16-bit arithmetic: 500 with a delta of -20 becomes 480.
// The values change at once, but ready stays 0 until the update activity ends two seconds later.
void SimulatedBath::startRuntimeTripPointAdjust(std::int16_t delta) {
    {
        std::lock_guard lock(m_mutex);
        for (std::uint16_t& value : m_hw.runtimeTripPoints.values)
            value = std::uint16_t(value + delta);
        m_hw.runtimeTripPoints.ready = 0;
        m_hw.activityType = kTripPointUpdate;
        m_hw.opTimer.setDuration(kTripPointMicroseconds);
        m_hw.opTimer.restart();
    }
    wake();
}

// Works like startRuntimeTripPointAdjust on the other set of trip points and uses the same
// activity.
void SimulatedBath::startSetTripPoints(std::int16_t delta) {
    {
        std::lock_guard lock(m_mutex);
        for (std::uint16_t& value : m_hw.tripPoints.values)
            value = std::uint16_t(value + delta);
        m_hw.tripPoints.ready = 0;
        m_hw.activityType = kTripPointUpdate;
        m_hw.opTimer.setDuration(kTripPointMicroseconds);
        m_hw.opTimer.restart();
    }
    wake();
}

SensorValues SimulatedBath::getTrainingLevels() {
    std::lock_guard lock(m_mutex);
    return m_hw.trainLevels;
}

SensorValues SimulatedBath::getRuntimeTripPointStatus() {
    std::lock_guard lock(m_mutex);
    return m_hw.runtimeTripPoints;
}

SensorValues SimulatedBath::getTripPointStatus() {
    std::lock_guard lock(m_mutex);
    return m_hw.tripPoints;
}

std::uint8_t SimulatedBath::getTubeSensors() {
    std::lock_guard lock(m_mutex);
    return m_hw.coveredMask & kAllSensors;
}

std::uint8_t SimulatedBath::getTrainedSensors() {
    std::lock_guard lock(m_mutex);
    return m_hw.trainedMask;
}

std::uint8_t SimulatedBath::getOpenSensors() {
    std::lock_guard lock(m_mutex);
    return m_hw.openMask;
}

std::uint8_t SimulatedBath::getShortedSensors() {
    std::lock_guard lock(m_mutex);
    return m_hw.shortedMask;
}

// ---- test method

void SimulatedBath::loadTestMethod(TestMethodRecord& method) {
    {
        std::lock_guard lock(m_mutex);
        // The bath's present preheat settings win over those in the method. They are written into
        // the caller's record as well, so the caller ends up with exactly what the bath holds.
        const PreheatSettings settings = preheatSettingsLocked();
        std::memcpy(reinterpret_cast<std::uint8_t*>(&method) + kPreheatOffset, &settings, sizeof(settings));
        m_hw.localMethod = method;
        m_hw.localMethodValid = true;
    }
    wake();
}

// Reads one member of the test method, from the loaded copy or, when none is loaded or fromModel
// is set, through the given reader. The result starts zeroed, so it stays all zeros without a
// model.
template <class Params, class Read>
Params SimulatedBath::methodPart(Params TestMethodRecord::*part, bool fromModel, Read&& read) {
    {
        std::lock_guard lock(m_mutex);
        if (m_hw.localMethodValid && !fromModel)
            return m_hw.localMethod.*part;
    }
    Params params{};
    withModel([&](Model& model) { read(model, params); });
    return params;
}

TestParams SimulatedBath::getTestParams(bool fromModel) {
    return methodPart(&TestMethodRecord::testParams, fromModel,
                      [this](Model& model, TestParams& params) { model.getCurrentTestParams(m_index, params); });
}

RestrictedParams SimulatedBath::getRestrictedParams(bool fromModel) {
    return methodPart(&TestMethodRecord::restrictedParams, fromModel, [this](Model& model, RestrictedParams& params) {
        model.getCurrentRestrictedParams(m_index, params);
    });
}

WashParams SimulatedBath::getWashParams(bool fromModel) {
    return methodPart(&TestMethodRecord::washParams, fromModel, [this](Model& model, WashParams& params) {
        // The path is reset and this bath selected before the value is read. withModel holds its
        // lock across the three calls, so no other access through it can move the selection in
        // between.
        model.resetKeyPath();
        model.selectBath(m_index);
        model.getValue(Model::valueName(ModelValueId::DefaultWashParams), params);
    });
}

// ---- boards and the rest

void SimulatedBath::loadBoardTable() {
    std::list<std::shared_ptr<BoardInfo>> boards;
    if (!withModel([&](Model& model) { model.getMicroBoards(boards, m_index); }))
        return;
    std::lock_guard lock(m_mutex);
    // Entries are added or overwritten but not removed, and of two boards with the same type the
    // later one counts.
    for (const std::shared_ptr<BoardInfo>& board : boards)
        m_hw.boardTable[board->boardType] = board->firmwareVersion;
}

void SimulatedBath::clearMicroBoardInfo() {
    withModel([&](Model& model) { model.clearMicroBoardInfo(m_index); });
}

BoardInfo SimulatedBath::getBoardInfoResponse() {
    std::lock_guard lock(m_mutex);
    return m_hw.boardResponse;
}

// The index refers to the list taken by the last requestAttachedBoards, so that has to be called
// first. An index past its end clears only the firmware version; the other fields keep the
// previous answer.
void SimulatedBath::requestBoardInfo(std::uint32_t boardIndex) {
    std::lock_guard lock(m_mutex);
    if (boardIndex < m_hw.attachedBoards.size())
        m_hw.boardResponse = m_hw.attachedBoards[boardIndex];
    else
        m_hw.boardResponse.firmwareVersion = 0; // no such board: no answer
}

std::uint8_t SimulatedBath::getAttachedBoardsStatus() {
    std::lock_guard lock(m_mutex);
    return m_hw.attachedBoardsStatus;
}

void SimulatedBath::requestAttachedBoards() {
    std::list<std::shared_ptr<BoardInfo>> stored;
    try {
        withModel([&](Model& model) { model.getMicroBoards(stored, m_index); });
    } catch (const HVXCMN::HVXException& exception) {
        // An unreadable inventory is a bath that does not answer.
        HVXCMN::GetExceptionLogger().logException(exception);
        stored.clear();
    }
    // The inventory was read before this lock, so a slow model does not hold up the bath's thread.
    // List and count are replaced together and therefore agree.
    std::lock_guard lock(m_mutex);
    m_hw.attachedBoards.clear();
    for (const std::shared_ptr<BoardInfo>& board : stored)
        m_hw.attachedBoards.push_back(*board);
    // 0 and 255 are no answer; a count never exceeds what the model can store.
    m_hw.attachedBoardsStatus =
        m_hw.attachedBoards.empty() ? kNoBoardsAnswer : std::uint8_t(m_hw.attachedBoards.size());
}

std::uint16_t SimulatedBath::getValveStates() {
    std::lock_guard lock(m_mutex);
    return m_hw.valveStates;
}

void SimulatedBath::setValveStates(std::uint16_t states) {
    std::lock_guard lock(m_mutex);
    m_hw.valveStates = states;
}

std::uint8_t SimulatedBath::getAuxiliaryByte() {
    std::lock_guard lock(m_mutex);
    return m_hw.auxiliaryByte;
}

void SimulatedBath::setAuxiliaryByte(std::uint8_t value) {
    std::lock_guard lock(m_mutex);
    m_hw.auxiliaryByte = value;
}

// The activities form a stack and errors go to the one pushed last. The weak pointer leaves the
// procedure's lifetime to its owner.
bool SimulatedBath::pushActivity(std::weak_ptr<E_TLX60::ICommandErrorClient> activity) {
    std::lock_guard lock(m_mutex);
    m_activities.push_back(std::move(activity));
    return true;
}

void SimulatedBath::popActivity() {
    std::lock_guard lock(m_mutex);
    if (!m_activities.empty())
        m_activities.pop_back();
}

// An error is dropped when the newest activity no longer exists; it is not passed on to the one
// below. The locked pointer keeps the activity alive during the call.
void SimulatedBath::reportError(std::uint16_t code, std::uint32_t level) {
    // Called with the bath mutex held; the procedure guards its error with its own lock.
    if (m_activities.empty())
        return;
    if (const std::shared_ptr<E_TLX60::ICommandErrorClient> activity = m_activities.back().lock())
        activity->setError(code, level);
}

} // namespace E_TLX62
