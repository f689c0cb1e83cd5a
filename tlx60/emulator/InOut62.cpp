/*
 * Turns each framed line into a command or a query, keeps a refusal as the current error and
 * answers with the status record. processLine picks the handler by the first letter, records the
 * result while both modes agree and then sends the reply. update runs apart from the lines: it
 * copies instrument and controller readings into the same record and, when no error is current,
 * takes one from the queue. Both paths share the record under m_statusMutex, which is not
 * recursive, so sendStatus and clearError must be called without holding it.
 */
#include "tlx60/emulator/InOut62.h"

#include "tlx60/emulator/ArgumentFields.h"
#include "tlx60/emulator/EmulatorContext.h"
#include "tlx60/emulator/ErrorCodes.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/StringUtilities.h"

#include <stdexcept>

namespace E_TLX62 {

namespace {

using E_TLX60::CommandResult;

// The class letter, then the two code letters; the argument follows.
constexpr std::size_t kCodeEnd = 3;
constexpr std::size_t kModeArgumentLength = 2;

constexpr std::uint8_t kStatusLocalMode = 0x01;
constexpr std::uint8_t kStatusReady = 0x04;
constexpr std::uint8_t kStatusFault = 0x10;
// What the host reads as "tray out", shown while the tray is translated out.
constexpr std::uint8_t kTrayOutCode = 44;
constexpr std::uint32_t kTranslatedOut = 1;
constexpr std::uint16_t kMiscellaneousSensorBit = 0x0008;
// Stored instrument addresses: 0 to 15 name "0" to "F"; 255 names none.
constexpr std::uint8_t kLastAddress = 15;
constexpr std::uint8_t kNoAddress = 255;

// Needs at least kCodeEnd characters, which the callers check first; "CSA" gives the key of 'S'
// and 'A'.
std::uint16_t codeOf(const std::string& line) {
    return commandKey(line[1], line[2]);
}

} // namespace

InOut62::InOut62(char address, EmulatorContext* context, E_TLX60::ErrorQueue* errorQueue,
                 std::shared_ptr<ModelKey> modelKey, std::int32_t ownMode)
    : InputOutput(address, ownMode),
      m_modelKey(modelKey),
      m_commandContext{modelKey, context},
      m_queryContext{modelKey, address, this},
      m_context(context),
      m_errorQueue(errorQueue) {
    // Until the first refresh the record shows the stored set temperatures and a ready instrument.
    Model model(m_modelKey);
    for (std::int32_t bath : {0, 1}) {
        // Set afresh for each bath, so that the value read for the left one cannot carry over to
        // the right one.
        std::int32_t temperature = Model::kDefaultTemperature;
        model.selectBath(bath);
        model.getValue(Model::valueName(ModelValueId::CurrentTemperature), temperature);
        m_status.targetTemperature[bath] = temperature;
    }
    m_status.instrumentStatus = kStatusReady;
}

InOut62::~InOut62() = default;

std::uint16_t InOut62::clearError() {
    std::lock_guard lock(m_statusMutex);
    m_status.errorCode = 0;
    m_status.errorLevel = 0;
    return 0;
}

CommandResult InOut62::handleCommand(const std::string& line, std::int32_t ownMode, std::int32_t controlMode) {
    {
        std::lock_guard lock(m_statusMutex);
        // Noted before the length check, so that a refused line shows in the record too; a missing
        // letter is shown as 0.
        m_status.lastCommand[0] = line.size() > 1 ? std::uint8_t(line[1]) : 0;
        m_status.lastCommand[1] = line.size() > 2 ? std::uint8_t(line[2]) : 0;
    }
    // A line too short to hold a code names no command.
    if (line.size() < kCodeEnd)
        return {kInvalidCommand, 1};
    const std::uint16_t code = codeOf(line);
    const std::string argument = line.substr(kCodeEnd);
    // With differing modes "CE" is not caught here and goes to the command table like other codes.
    // Clearing does not fetch the next queued error; the next update does that.
    if (code == commandKey('C', 'E') && ownMode == controlMode) {
        clearError();
        return {};
    }
    if (code == commandKey('C', 'M') && ownMode == EmulatorContext::kLocalMode) {
        if (argument.size() != kModeArgumentLength)
            return {kInvalidCommand, 1};
        m_context->setControlMode(ArgumentFields::decodeByte(argument[0], argument[1]));
        return {};
    }
    return executeCommand(m_commandContext, code, argument);
}

CommandResult InOut62::handleQuery(const std::string& line) {
    {
        std::lock_guard lock(m_statusMutex);
        // A query wipes the letters of the last command, so the record shows them only until the
        // next "Q" line.
        m_status.lastCommand[0] = 0;
        m_status.lastCommand[1] = 0;
    }
    if (line.size() < kCodeEnd)
        return {kInvalidQuery, 1};
    const std::uint16_t code = codeOf(line);
    if (code == commandKey('S', 'T')) {
        sendStatus();
        return {};
    }
    // Replies carry the address the channel answers at now.
    QueryContext context = m_queryContext;
    context.address = address();
    return respondToQuery(context, code);
}

void InOut62::processLine(const std::string& line) {
    // Both modes are read once, before the line is handled: a "CM" that changes the control mode
    // is still judged by the mode in force when it arrived.
    const std::int32_t ownMode = this->ownMode();
    const std::int32_t controlMode = m_context->controlMode();
    const char kind = line.empty() ? '\0' : line[0];
    // This refusal stands for a line that is empty or starts with neither 'C' nor 'Q'.
    CommandResult result{kInvalidCommand, 1};
    try {
        if (kind == 'C')
            result = handleCommand(line, ownMode, controlMode);
        else if (kind == 'Q')
            result = handleQuery(line);
    } catch (const HVXCMN::HVXException& exception) {
        // A failure the handlers did not answer themselves must not silence the instrument.
        HVXCMN::GetExceptionLogger().logException(exception);
        result = {kind == 'Q' ? kInvalidQuery : kInvalidCommand, 1};
    }

    if (ownMode == controlMode) {
        bool becameCurrent = false;
        {
            std::lock_guard lock(m_statusMutex);
            // With no current error the result is stored even when it is a success, which just
            // writes zeros. If two commands are refused in a row, the first becomes current and
            // the second is queued with its full level, of which the record later keeps the low
            // byte.
            if (m_status.errorCode == 0) {
                m_status.errorCode = result.code;
                m_status.errorLevel = std::uint8_t(result.level);
                becameCurrent = result.code != 0;
            } else if (result.code != 0) {
                m_errorQueue->push_back({result.code, result.level});
            }
        }
        // The refusal is the answer, for a query too.
        if (becameCurrent) {
            // Sent only after the block above has released the mutex, since sendStatus locks it
            // again.
            sendStatus();
            return;
        }
    }
    if (kind != 'Q')
        sendStatus();
    // A new address counts from the next line on: the reply to "SA" still goes out at the old one.
    if (kind == 'C' && result.code == 0 && line.size() >= kCodeEnd && codeOf(line) == commandKey('S', 'A'))
        followStoredAddress();
}

void InOut62::followStoredAddress() {
    std::uint8_t value = kNoAddress;
    // The fallback of 255 fails the range check below, so a value that is not filled in changes
    // nothing. 7 gives '7' and 12 gives 'A' + 2, which is 'C'.
    Model(m_modelKey).getValue(Model::valueName(ModelValueId::InstrumentAddress), value);
    // A character that names no address leaves the channel where it was, so that it stays reachable.
    if (value <= kLastAddress)
        setAddress(char(value < 10 ? '0' + value : 'A' + (value - 10)));
}

void InOut62::sendStatus() {
    std::string reply = std::string("-") + address() + "QST";
    {
        std::lock_guard lock(m_statusMutex);
        // Counted before the conversion, so each reply carries its own number. The bytes go out as
        // they lie in memory, which makes the layout of StatusRecord part of the protocol.
        ++m_status.statusCount;
        HVXCMN::StringToASCIIHex(std::string(reinterpret_cast<const char*>(&m_status), sizeof(m_status)), reply);
    }
    sendReply(reply);
}

void InOut62::update() {
    Instrument& instrument = m_context->instrument();
    E_TLX60::StateController* const bathControllers[2] = {&m_context->leftBathController(),
                                                         &m_context->rightBathController()};
    E_TLX60::StateController& instrumentController = m_context->instrumentController();
    const std::int32_t controlMode = m_context->controlMode();
    const bool sameMode = ownMode() == controlMode;

    std::lock_guard lock(m_statusMutex);
    StatusRecord& status = m_status;
    // These three are cleared first because the code below only adds bits to them; without this a
    // finished procedure would stay busy.
    status.busyFlags = 0;
    status.preheatFlags = 0;
    status.preheatState = 0;
    for (std::int32_t bath : {0, 1}) {
        const MeasurementRecord measurement = instrument.getLastMeasurement(bath);
        const E_TLX60::ControllerStatus controller = bathControllers[bath]->status();
        const PreheatProgress preheat = instrument.getPreheatProgress(bath);
        const MotorStatus motors = instrument.getMotorStatus(bath, false);
        const std::int32_t target = instrument.getTargetTemperature(bath);

        status.lastTestResult[bath] = measurement.lastEffluxTime;
        status.lastTestFlag[bath] = std::uint8_t(measurement.lastLevel);
        status.currentTemperature[bath] = instrument.getBathTemperature(bath);
        status.targetTemperature[bath] = target;
        status.trayOpTimeCount[bath] = controller.countdown;
        status.trayOpCount[bath] = controller.value;
        status.preheatFirstWord[bath] = preheat.words[0];
        status.preheatSecondWord[bath] = preheat.words[1];
        status.valveStates[bath] = instrument.getValveStates(bath);
        // Translation goes in bits 12 to 15, elevation in bits 8 to 11 and the tray position
        // below: 1, 2 and 5 give 0x1205. The tray position is not masked, so it must stay below
        // 256 to leave the upper fields intact.
        status.motorStatus[bath] = std::uint16_t(((motors.translateState & 0x0F) << 12) |
                                                 ((motors.elevatePosition & 0x0F) << 8) | motors.trayPosition);
        status.miscellaneousSensorStatus[bath] = instrument.getStatusWord(bath) & kMiscellaneousSensorBit;
        if (bathControllers[bath]->busy())
            status.busyFlags |= std::uint8_t(1 << bath);
        // An idle controller reports 255, which the record shows as 0. A tray that is translated
        // out overrides whatever code the controller gives.
        std::uint8_t trayCode =
            controller.opCode == E_TLX60::IStateController::kIdle ? 0 : controller.opCode;
        if (motors.translateState == kTranslatedOut)
            trayCode = kTrayOutCode;
        status.trayStatusCode[bath] = trayCode;
        status.sensorCovered[bath] = instrument.getTubeSensors(bath);
        const int shift = bath == 0 ? 0 : 4;
        // The left bath uses the low four bits and the right bath the high four: a right bath both
        // active and reached adds 0x30.
        status.preheatFlags |= std::uint8_t(((preheat.active & 1) | ((preheat.reached & 1) << 1)) << shift);
        status.preheatState |= std::uint8_t((preheat.state & 0x0F) << shift);
        status.sensorLearned[bath] = instrument.getTrainedSensors(bath);
        status.sensorOpened[bath] = instrument.getOpenSensors(bath);
        status.sensorShorted[bath] = instrument.getShortedSensors(bath);
        status.temperatureIsCalibrated[bath] = instrument.isCalibratedAtTarget(target, bath);
    }
    // Bits 0 and 1 belong to the baths, bit 2 to the instrument controller: left bath and
    // instrument busy give 0x05.
    if (instrumentController.busy())
        status.busyFlags |= 0x04;
    // Assigned rather than added to, so a fault disappears once the controller no longer reports
    // it. Local mode adds its bit afterwards: ready gives 0x05, fault 0x11.
    status.instrumentStatus =
        instrumentController.status().opCode == E_TLX60::IStateController::kFatalLatched ? kStatusFault
                                                                                          : kStatusReady;
    if (controlMode == EmulatorContext::kLocalMode)
        status.instrumentStatus |= kStatusLocalMode;
    status.connectedToRemoteMaster = 0;

    // At most one entry is taken per refresh, and none while an error is current, so the host sees
    // each one before the next replaces it.
    if (status.errorCode == 0 && sameMode && !m_errorQueue->empty()) {
        const E_TLX60::ErrorEntry entry = m_errorQueue->front();
        m_errorQueue->pop_front();
        status.errorCode = entry.code;
        status.errorLevel = std::uint8_t(entry.level);
    }
}

} // namespace E_TLX62
