/*
 * Drives one MiniLX viscometer on top of LX_41::C_Viscometer. Replies come in through
 * HandleReplyPacket, which updates m_record or the status bytes in m_status, answers the command
 * in progress and, after a status reply, tells the clients; the Send and Query methods build a
 * payload and queue it. m_record has its own lock, the tube settings inside it have another that
 * is taken second, and m_statusLock guards the status bytes and is not nested with either.
 * Start-up has a fixed order: the constructor applies the identity, connect queues the settings,
 * and the first status reply adds the queries.
 */
#include "minilx/driver/C_Viscometer.h"

#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/record/RecordText.h"
#include "minilx/driver/MiniLXPayloads.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/simulator/SimulatedLab.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "platform/system/Format.h"
#include "utilities/IClock.h"

#include <cmath>
#include <locale>

namespace MINI_LX {

namespace {

// Byte positions in the status bytes. Counter, bath and target are two-byte words, the efflux time
// takes four bytes from 10, and the code is two characters at 25 and 26.
constexpr std::size_t kCounter = 0, kBath = 2, kTarget = 4, kEfflux = 10, kFlags = 15, kTubeState = 16,
                      kAck = 24, kCode = 25;
// Low-temperature instruments report degrees shifted up by this much, so that readings below zero
// fit an unsigned word: 2000 means 20.00 - 45 = -25.00 degrees.
constexpr double kLowTemperatureOffset = 45.0;

// Strips spaces only, not tabs or line ends. Text made up of spaces gives an empty string; past
// that test a last non-space character must exist, so the length below cannot wrap.
std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// High byte first: 0x0B followed by 0xB8 gives 3000. The caller must leave room for the byte at
// the next position.
std::uint16_t word(const StatusBytes& s, std::size_t at) { return std::uint16_t(s[at] << 8 | s[at + 1]); }

// Works on its own copy. The constructor uses it twice, so the base class and ApplyIdentity both
// see the same identity when the setup brings none.
LX_41::ViscometerSetup withIdentity(LX_41::ViscometerSetup setup) {
    if (setup.modelReply.empty())
        setup.modelReply = kSimulatedIdentity;
    return setup;
}

// Rounded to the nearest 0.00001 degree, as the views show it.
double rounded(double value) { return std::round(value * 100000.0) / 100000.0; }

} // namespace

// Start runs on the finished object and not from the constructor, so code that constructs a driver
// directly has to call Start itself.
std::unique_ptr<C_Viscometer> C_Viscometer::Create(const LX_41::ViscometerSetup& setup) {
    auto driver = std::make_unique<C_Viscometer>(setup);
    driver->Start();
    return driver;
}

C_Viscometer::C_Viscometer(const LX_41::ViscometerSetup& setup) : LX_41::C_Viscometer(withIdentity(setup)) {
    {
        std::lock_guard lock(LX_41::C_Viscometer::Data());
        LX_41::C_Viscometer::Data().pollInterval = kPollInterval;
    }
    {
        std::lock_guard lock(m_record);
        m_record.portName = setup.portName;
        m_record.address = setup.address;
    }
    // ApplyIdentity takes the m_record lock itself, which is why the block above ends first.
    // Passing true also sets the tube defaults and the tray size, before any settings are loaded
    // over them.
    ApplyIdentity(withIdentity(setup).modelReply, true);
}

void C_Viscometer::Start() {
    LX_41::C_Viscometer::Start();
    // A count stored at or past the limit asks for the waste container now, not after the next wash.
    CheckRunLimit();
}

C_Viscometer::~C_Viscometer() {
    // Before any member goes: the stored text is this driver's, and no reply meets a part of it.
    StoreAndDisconnect();
}

// With withTray false only the version, serial number and flags change. A model reply arriving
// later uses that form, so it cannot put defaults over the tube settings in use.
void C_Viscometer::ApplyIdentity(const std::wstring& text, bool withTray) {
    const Identity id = ParseIdentity(text);
    const double firmware = FirmwareVersion(id.firmwareVersion);
    std::lock_guard lock(m_record);
    m_record.firmwareVersion = id.firmwareVersion;
    m_record.serialNumber = id.serialNumber;
    m_record.flagsA = id.flagsA;
    m_record.flagsB = id.flagsB;
    if (!withTray)
        return;
    m_record.tube.SetFirmwareVersion(firmware);
    m_record.tube.SetModelFlags(id.flagsA, id.flagsB);
    m_record.tube.SetDefaultOptions();
    const int hundredths = LX_41::FirmwareHundredths(id.firmwareVersion);
    // The order decides: the 25-position flag wins, and the 15-position flag counts only from
    // firmware 2.26. With that flag alone and firmware 2.20, the 15 test fails, 220 is not below
    // 213, and the tray gets 20 positions.
    if (id.flagsA & kFlagA25Positions)
        m_record.traySize = 25;
    else if ((id.flagsB & kFlagB15Positions) && hundredths >= 226)
        m_record.traySize = 15;
    else if ((id.flagsA & kFlagAMotorTray) || hundredths < 213)
        m_record.traySize = 10;
    else
        m_record.traySize = 20;
}

std::wstring C_Viscometer::SettingsId() {
    return L"MiniLX" + PortAndAddress();
}

std::wstring C_Viscometer::PortAndAddress() {
    std::lock_guard lock(m_record);
    return m_record.portName + L':' + m_record.address;
}

// Sets the per-degree offsets and leaves the global one as it is. GetTemperatureCorrection counts
// a zero and an uncalibrated mark alike, but GetTemperatureOffset still lets a caller tell them
// apart.
void C_Viscometer::LoadDeliveredSettings() {
    std::lock_guard lock(m_record);
    {
        std::lock_guard tubeLock(m_record.tube);
        m_record.tube.c = SimulatedLab::kTubeC;
    }
    // Calibrated at the factory against a reference whose readings the simulated bath matches: every
    // per-degree offset is a measured zero, not the uncalibrated mark.
    for (std::size_t slot = 0; slot < ViscometerData::kGlobalOffset; ++slot)
        m_record.offsets[slot] = 0.0;
}

int C_Viscometer::connect() {
    // Queued before the thread starts, so that they go first and in this order, and the first status
    // answer finds them all queued before it adds the start-up queries. Settings that could not be
    // read go to the instrument once they have been.
    if (!SettingsUnread())
        SendStartUpSettings();
    // Zero means the start failed. The loss is reported here and the result is still passed on to
    // the caller.
    const int started = LX_41::C_Viscometer::connect();
    if (!started)
        ReportError(LoadMiniLXString(kStrCommunicationLoss), 1);
    return started;
}

// The flags are copied out under the lock and the commands are queued after it is released,
// because the Send methods lock m_record themselves.
void C_Viscometer::SendStartUpSettings() {
    std::uint8_t a = 0, b = 0;
    {
        std::lock_guard lock(m_record);
        a = m_record.flagsA;
        b = m_record.flagsB;
        // Without the third solvent its amounts are cleared in the record itself. This has to come
        // before SendWashParams, which copies the tube settings at the moment it queues them.
        if (!(b & kFlagBThreeSolvents)) {
            std::lock_guard tubeLock(m_record.tube);
            m_record.tube.rinseC = {0, 0};
            m_record.tube.fillC = m_record.tube.flushC = 0;
        }
    }
    SendInstrumentOptions(false, a, b);
    SendTargetTemperature(GetConfiguredTemperature(), false);
    SendAdvancedParams(false);
    SendTestParams(false);
    SendWashParams(true);
}

// Makes up for the settings connect held back while they were unread. The run limit is checked
// again because the check in Start could not yet see the stored count.
void C_Viscometer::SettingsReadLate() {
    SendStartUpSettings();
    CheckRunLimit();
}

// ---- Replies (the port's input thread) ----

void C_Viscometer::HandleReplyPacket(const ReplyPacket& reply) {
    {
        // Stamped for every reply, before any is filtered out, so AnsweredAfter also counts plain
        // command answers.
        std::lock_guard lock(m_statusLock);
        m_lastReply = Clock().now();
    }
    if (!reply.IsQuery())
        return; // only releases the communication thread
    const std::wstring code = reply.Code();
    if (code == L"ST") {
        HandleStatus(reply);
        return;
    }
    // Some simulated replies are laid out differently from those of a real instrument, so the
    // decoding below depends on this.
    const bool simulated = IsSimulated();
    if (code == L"ED") {
        // A reply without data counts as extended drain off.
        std::lock_guard lock(m_record);
        m_record.extendedDrain = reply.DataCount() > 0 && reply.Data(0) != 0;
    } else if (code == L"LS") {
        const TrainingTable table = TrainingFromReply(reply, simulated);
        std::lock_guard lock(m_record);
        m_record.training = table;
    } else if (code == L"MT") {
        // In simulation the model reply is ignored and the identity applied by the constructor
        // stays.
        if (!simulated)
            ApplyIdentity(LX_41::ModelText(GetAddress(), reply), false);
    } else if (code == L"PL") {
        if (reply.DataCount() >= 2) {
            // A real instrument sends the high byte first, the simulated one the low byte: 0x01
            // 0x2C and 0x2C 0x01 both give 300. A level of zero is dropped and the previous one
            // kept.
            const unsigned first = reply.Data(0) & 0xFF, second = reply.Data(1) & 0xFF;
            const auto level = std::uint16_t(simulated ? second << 8 | first : first << 8 | second);
            std::lock_guard lock(m_record);
            if (level != 0)
                m_record.powerLevel = level;
        }
    } else if (code == L"TR") {
        std::lock_guard lock(m_record);
        m_record.lastReading = LX_41::SelfTestWord(reply);
    } else {
        // An unknown code leaves the status bytes alone and does not answer the command in
        // progress.
        return;
    }
    {
        // Puts the code of this reply into the status bytes, where GetStatusCodeText finds it
        // until the next status reply replaces them all.
        std::lock_guard lock(m_statusLock);
        m_status[kCode] = std::uint8_t(code[0]);
        m_status[kCode + 1] = std::uint8_t(code[1]);
    }
    AnswerCurrentCommand(code);
}

void C_Viscometer::HandleStatus(const ReplyPacket& reply) {
    // A reply that cannot be turned into status bytes is dropped whole: the previous status stays
    // and no client is called.
    auto status = StatusFromReply(reply, IsSimulated(), FirmwareHundredths());
    if (!status)
        return;
    // An instrument found ready answers the start-up settings as ready before they take effect: a
    // new set-point sends it back to heating. Ready counts once the settings are through, so that no
    // tray starts into an instrument about to heat again or still taking its other settings.
    if (!m_settingsSent && !CommandOutstanding())
        m_settingsSent = true;
    // Ready is cleared in the local copy before that copy is published, so no reader can catch the
    // bit set for a moment.
    if (!m_settingsSent)
        (*status)[kFlags] &= std::uint8_t(~kStatusReady);
    {
        std::lock_guard lock(m_statusLock);
        m_status = *status;
    }
    const std::uint8_t ack = (*status)[kAck];
    // A refused command is answered with an empty text in place of the code, so the answer cannot
    // pass for a match.
    AnswerCurrentCommand(ack == kCommandNotAccepted ? std::wstring()
                                                    : std::wstring{wchar_t((*status)[kCode]), wchar_t((*status)[kCode + 1])});
    if (ack != 0)
        ClearErrorOncePerPoll();
    // A refusal is not an instrument error. It is ruled out first, so ErrorStarts is not called
    // for it.
    if (ack != kCommandNotAccepted && ErrorStarts(ack))
        HandleError(ack);
    // Runs once, on the first usable status. Each query checks the firmware itself and its result
    // is ignored here, so firmware below 2.00 gets none of the three.
    if (!m_initialQueries) {
        m_initialQueries = true;
        QueryLearnedSensorStatus();
        QueryExtendedDrain();
        QueryPowerLevel();
    }
    NotifyStatusClients();
}

// Shows the tube as paused whenever tray 0 could be resumed, whatever state the instrument sent.
// The lock is released before the clients are called, since they may read the status through
// methods that take it.
void C_Viscometer::NotifyStatusClients() {
    if (trayAvailableToResume(0)) {
        std::lock_guard lock(m_statusLock);
        m_status[kTubeState] = kTubeStatePaused;
    }
    CallStatusClients();
}

// Clients are asked first, and one that takes the error ends the matter: no report and no abort.
// Otherwise it is reported, and only a system fault goes on to the trays.
void C_Viscometer::HandleError(std::uint8_t code) {
    if (OfferToErrorClients(code))
        return;
    const bool fault = IsSystemFault(code);
    ReportError(GetErrorText(code), fault ? 1 : 0);
    ViscometerGroup* group = Group();
    if (!fault || !group)
        return;
    // The group numbers trays across its instruments, so the loop picks out those that belong to
    // this driver. The remainder turns the group number into this driver's own, which is 0 with a
    // single tray.
    for (int tray = 0; tray < group->getMaxTrayCount(); ++tray)
        if (group->getInstrumentForTray(tray) == this && trayAvailableToAbort(tray % getTrayCount()))
            abortTray(tray);
}

void C_Viscometer::CountTestAndCheckLimit() { CheckRunLimit(true); }

void C_Viscometer::CheckRunLimit() { CheckRunLimit(false); }

// With the limit off, runs are not counted either. With a limit of 50 and a count of 49, a counted
// run makes 50, sets the count back to 0, asks for the waste container and pauses the tray; a
// plain check at 49 does nothing.
void C_Viscometer::CheckRunLimit(bool countRun) {
    {
        std::lock_guard lock(m_record);
        if (!m_record.runLimitOn)
            return;
        if (countRun)
            ++m_record.runCount;
        if (m_record.runCount < m_record.runLimit)
            return;
        m_record.runCount = 0;
    }
    // Reporting and pausing happen after the record lock is released, so whatever they call can
    // use the record.
    ReportError(LoadMiniLXString(kStrEmptyWaste), 0);
    for (int tray = 0; tray < getTrayCount(); ++tray)
        pauseTray(tray, false);
}

void C_Viscometer::HandleCommunicationLoss() {
    if (trayAvailableToPause(0))
        pauseTray(0, true);
    {
        std::lock_guard lock(m_statusLock);
        // Only the ready bit goes; the other bytes keep the last values received. It is cleared
        // before the clients are called, so they do not see a silent instrument as ready.
        m_status[kFlags] &= std::uint8_t(~kStatusReady);
    }
    NotifyStatusClients();
    ReportError(LoadMiniLXString(kStrCommunicationLoss), 1);
    MarkLinkLost();
}

void C_Viscometer::onCommandResponse(std::wstring reply) {
    std::lock_guard lock(m_record);
    m_record.lastAnswer = std::move(reply);
}

// ---- Identity ----

std::wstring C_Viscometer::getType() { return L"MiniLX"; }

std::wstring C_Viscometer::getDisplayName() {
    std::lock_guard lock(m_record);
    // The classic locale keeps the text the same whatever the regional settings are.
    return platform::format::formatW(std::locale::classic(), LoadMiniLXString(kStrDisplayFormat), m_record.portName,
                                     m_record.address);
}

std::wstring C_Viscometer::getName() {
    std::lock_guard lock(m_record);
    return trimmed(m_record.name);
}

std::wstring C_Viscometer::getSettingsName() {
    std::lock_guard lock(m_record);
    return trimmed(m_record.settingsName);
}

void C_Viscometer::setName(std::wstring name) {
    // An empty or invalid name is ignored without a message and the old one stays.
    if (name.empty() || !LX_41::IsValidIdentifier(name))
        return;
    std::lock_guard lock(m_record);
    m_record.name = std::move(name);
}

void C_Viscometer::setSettingsName(std::wstring name) {
    if (!name.empty() && LX_41::IsValidIdentifier(name)) {
        std::lock_guard lock(m_record);
        m_record.settingsName = std::move(name);
    }
    // Monitors are notified even when the name was rejected, and after the record lock is
    // released.
    Services().notifyMonitors();
}

// The tray goes by the serial number of its tube. The index is ignored because there is one tray.
std::wstring C_Viscometer::getTrayName(int) {
    std::lock_guard lock(m_record);
    std::lock_guard tubeLock(m_record.tube);
    return m_record.tube.serialNumber;
}

int C_Viscometer::getTrayCount() { return 1; }

std::wstring C_Viscometer::saveTray() { return m_record.ToText(); }

void C_Viscometer::loadTray(int what, std::wstring text) { m_record.FromText(text, what); }

// ---- Record accessors ----

int C_Viscometer::FirmwareHundredths() {
    std::lock_guard lock(m_record);
    return LX_41::FirmwareHundredths(m_record.firmwareVersion);
}

// Version checks elsewhere use whole hundredths, 228 for 2.28, so they do not depend on comparing
// fractions.
double C_Viscometer::GetFirmwareVersion() { return FirmwareHundredths() / 100.0; }

bool C_Viscometer::IsLowTemperature() {
    std::lock_guard lock(m_record);
    return (m_record.flagsA & kFlagALowTemperature) != 0;
}

int C_Viscometer::GetPollInterval() {
    std::lock_guard lock(m_record);
    return m_record.pollInterval;
}

int C_Viscometer::GetCommandTimeout() {
    std::lock_guard lock(m_record);
    return m_record.commandTimeout;
}

std::uint16_t C_Viscometer::GetLastReading() {
    std::lock_guard lock(m_record);
    return m_record.lastReading;
}

void C_Viscometer::PourSimulatedSample(double concentration) {
    if (!IsSimulated())
        return;
    // The shared pointer keeps the simulated device alive during the call. If the device or its
    // instrument is of another type, nothing is poured.
    const std::shared_ptr<HVXCMN::IPortSimulatedDevice> device = SimulatedDevice();
    if (auto* port = dynamic_cast<LX_41::SimulatedPortDevice*>(device.get()))
        if (auto* simulator = dynamic_cast<SimulatedViscometer*>(&port->Instrument()))
            simulator->PourSample(concentration);
}

// A low-temperature instrument starts at 30 degrees whatever target the tube settings hold.
double C_Viscometer::GetConfiguredTemperature() {
    if (IsLowTemperature())
        return 30.0;
    std::lock_guard lock(m_record);
    std::lock_guard tubeLock(m_record.tube);
    return m_record.tube.targetTemperature;
}

// Rounds to a whole degree and counts from the lowest one: -45 for low-temperature instruments, 15
// from firmware 2.01, 20 before. So 37.8 degrees is index 23 from 2.01 on and 18 on older
// firmware.
int C_Viscometer::TemperatureToOffsetIndex(double temperature) {
    if (IsLowTemperature())
        return int(std::trunc(temperature + 45.5));
    const double base = FirmwareHundredths() >= 201 ? 15.0 : 20.0;
    return int(std::trunc(temperature + 0.5 - base));
}

// The table slot of an index; -1 outside the table.
int C_Viscometer::OffsetSlot(int index) {
    int slot = index;
    if (!IsLowTemperature()) {
        // Keeps a temperature in the same slot on either firmware range, so stored offsets stay
        // valid. 20 to 100 degrees use slots 0 to 80, and the added 15 to 19 degrees go to 81 to
        // 85. 101 degrees is index 86 from 2.01 and 81 before, and both give slot 86.
        if (FirmwareHundredths() >= 201)
            slot = index < 5 ? 81 + index : index <= 85 ? index - 5 : index;
        else if (index > 80)
            slot = index + 5;
    }
    // The global offset sits just past the table, so the upper bound also keeps an index from
    // reaching it.
    return index < 0 || slot < 0 || slot >= int(ViscometerData::kGlobalOffset) ? -1 : slot;
}

double C_Viscometer::GetTemperatureOffset(int index) {
    // An index outside the table gives the same mark as an uncalibrated degree, so callers need
    // one test for both.
    const int slot = OffsetSlot(index);
    if (slot < 0)
        return ViscometerData::kNoOffset;
    std::lock_guard lock(m_record);
    return m_record.offsets[std::size_t(slot)];
}

void C_Viscometer::SetTemperatureOffset(int index, double offset) {
    const int slot = OffsetSlot(index);
    if (slot < 0)
        return;
    std::lock_guard lock(m_record);
    m_record.offsets[std::size_t(slot)] = offset;
}

double C_Viscometer::GetTemperatureCorrection(double temperature) {
    const double slotOffset = GetTemperatureOffset(TemperatureToOffsetIndex(temperature));
    double global = 0;
    {
        std::lock_guard lock(m_record);
        global = m_record.offsets[ViscometerData::kGlobalOffset];
    }
    // An uncalibrated offset counts as zero: a global offset of 0.02 with no entry for the degree
    // gives 0.02, not a sum with the mark in it.
    auto value = [](double v) { return v == ViscometerData::kNoOffset ? 0.0 : v; };
    return value(global) + value(slotOffset);
}

bool C_Viscometer::HasSensorTrainingFlags(double temperature, std::uint8_t flags) {
    const int firmware = FirmwareHundredths();
    // Firmware before 2.00 has no training table to ask. The low three bits of the status byte
    // must all be set, and only the flag value 1 can be confirmed.
    if (firmware < 200) {
        std::lock_guard lock(m_statusLock);
        return flags == 1 && (m_status[21] & 0x07) == 0x07;
    }
    const bool low = IsLowTemperature();
    const int index = TemperatureToOffsetIndex(temperature);
    // The number of table entries that count: 81 for low temperature, 86 otherwise, and 136 from
    // firmware 2.28.
    const std::size_t limit = 81 + (low ? 0 : 5) + (!low && firmware >= 228 ? 50 : 0);
    std::lock_guard lock(m_record);
    // An entry holds the degree index in its high byte and the flags in its low byte, and a zero
    // entry ends the table. 0x1703 is index 23 with flags 3: asking for 1 succeeds, asking for 4
    // fails. The first entry for the index decides.
    for (std::size_t i = 0; i < limit && i < m_record.training.size() && m_record.training[i] != 0; ++i)
        if ((m_record.training[i] >> 8) == index)
            return (m_record.training[i] & flags) == flags;
    return false;
}

// ---- Status ----

void C_Viscometer::GetStatusSnapshot(InstrumentStatus& out) {
    // Read before the status lock is taken, because it needs the record lock. Everything after it
    // comes from one status, so the values belong together.
    const bool low = IsLowTemperature();
    std::lock_guard lock(m_statusLock);
    const StatusBytes& s = m_status;
    auto temperature = [&](std::size_t at) { return rounded(word(s, at) / 100.0 - (low ? kLowTemperatureOffset : 0)); };
    // Spreads the word over -20 to just under +20: 0 gives -20, 32768 gives 0 and 49152 gives 10.
    auto analog = [&](std::size_t at) { return (word(s, at) / 65536.0 * 20.0 - 10.0) * 2.0; };
    out.counter = word(s, kCounter);
    out.bathTemperature = temperature(kBath);
    out.bathReading = word(s, kBath);
    out.targetTemperature = temperature(kTarget);
    out.targetReading = word(s, kTarget);
    out.analog1 = analog(6);
    out.analog2 = analog(8);
    // Two words form one 32-bit count of hundredths, so 12345 is 123.45. The cast comes before the
    // shift because a word would otherwise be shifted as a signed int and could overflow.
    out.effluxTime = (std::uint32_t(word(s, kEfflux)) << 16 | word(s, kEfflux + 2)) / 100.0;
    out.bulb = s[14];
    out.instrumentStatus = s[kFlags];
    out.tubeState = s[kTubeState];
    // One byte carries three values. 0xA5 means cup up from the top bit, motor mode 1 from the
    // next two and tray position 5 from the low five.
    out.cupUp = (s[17] & 0x80) != 0;
    out.motorMode = std::uint8_t(s[17] >> 5 & 0x03);
    out.trayPosition = std::uint8_t(s[17] & 0x1F);
    out.covered = s[18];
    out.open = s[19];
    out.shorted = s[20];
    out.learned = s[21];
    out.enabled = s[22];
    out.outputs = s[23];
    out.acknowledgement = s[kAck];
    out.code[0] = char(s[kCode]);
    out.code[1] = char(s[kCode + 1]);
}

StatusBytes C_Viscometer::GetRawStatus() {
    std::lock_guard lock(m_statusLock);
    return m_status;
}

double C_Viscometer::GetBathTemperature() {
    InstrumentStatus s;
    GetStatusSnapshot(s);
    return s.bathTemperature;
}

double C_Viscometer::GetTargetTemperature() {
    InstrumentStatus s;
    GetStatusSnapshot(s);
    return s.targetTemperature;
}

double C_Viscometer::GetEffluxTime() {
    std::lock_guard lock(m_statusLock);
    return (std::uint32_t(word(m_status, kEfflux)) << 16 | word(m_status, kEfflux + 2)) / 100.0;
}

std::uint8_t C_Viscometer::GetInstrumentStatus() {
    std::lock_guard lock(m_statusLock);
    return m_status[kFlags];
}

std::uint8_t C_Viscometer::GetTubeStatus() {
    std::lock_guard lock(m_statusLock);
    return m_status[kTubeState];
}

std::uint8_t C_Viscometer::GetAcknowledgement() {
    std::lock_guard lock(m_statusLock);
    return m_status[kAck];
}

std::wstring C_Viscometer::GetStatusCodeText() {
    std::lock_guard lock(m_statusLock);
    return {wchar_t(m_status[kCode]), wchar_t(m_status[kCode + 1])};
}

bool C_Viscometer::AnsweredAfter(std::chrono::steady_clock::time_point since) {
    std::lock_guard lock(m_statusLock);
    // False until a first reply has come, and a reply at exactly the given time does not count.
    return m_lastReply && *m_lastReply > since;
}

std::wstring C_Viscometer::GetTubeStatusText(unsigned code) { return MINI_LX::GetTubeStateText(code); }
// The namespace is needed: without it the name would find this member again and the call would
// never end.
std::wstring C_Viscometer::FormatBitNames(std::uint8_t flags) { return MINI_LX::FormatBitNames(flags); }
std::wstring C_Viscometer::GetErrorText(std::uint8_t code) { return MINI_LX::GetErrorText(code); }

// ---- Prompt ----

void C_Viscometer::SetPromptHandler(std::function<void(unsigned, bool)> handler) {
    std::lock_guard lock(m_promptLock);
    m_prompt = std::move(handler);
}

// One prompt can be open at a time. False means only that another is already open; closing when
// none is open succeeds without calling the handler. The handler is copied and called outside the
// lock, so it may call back into this method.
bool C_Viscometer::ShowPrompt(unsigned stringId, bool show) {
    std::function<void(unsigned, bool)> handler;
    {
        std::lock_guard lock(m_promptLock);
        if (show && m_promptOpen)
            return false;
        if (!show && !m_promptOpen)
            return true;
        m_promptOpen = show;
        handler = m_prompt;
    }
    if (handler)
        handler(stringId, show);
    return true;
}

// ---- Commands ----

bool C_Viscometer::Gate(int minimum) { return FirmwareHundredths() >= minimum; }

// True says the command was queued, not that the instrument accepted it; that shows in a later
// reply.
bool C_Viscometer::SendAbort(CommandClient* client) { return Queue(L"CAB", {}, client), true; }
bool C_Viscometer::SendAdjustTripPoints(CommandClient* client) { return Queue(L"CAT", {}, client), true; }
bool C_Viscometer::SendHomeMotors(CommandClient* client) { return Queue(L"CHM", {}, client), true; }
bool C_Viscometer::SendReleaseCup(CommandClient* client) { return Queue(L"CRC", {}, client), true; }
bool C_Viscometer::SendLearnSensor(CommandClient* client) { return Queue(L"CTS", {}, client), true; }
bool C_Viscometer::SendClearTrainingLevels(CommandClient* client) { return Queue(L"CZS", {}, client), true; }

bool C_Viscometer::SendOpticalTripPoint(double level, CommandClient* client) {
    // Firmware below 2.00 gets nothing queued, and the caller learns it from the false.
    if (!Gate(200))
        return false;
    Queue(L"CIT", Payload::OpticalTripPoint(level), client);
    return true;
}

bool C_Viscometer::SendManualDrain(CommandClient* client) {
    if (!Gate(200))
        return false;
    Queue(L"CMD", {}, client);
    return true;
}

bool C_Viscometer::SendManualPull(int bulbSelection, int trayPosition, int, CommandClient* client) {
    Queue(L"CMP", Payload::TwoBytes(bulbSelection, trayPosition), client);
    return true;
}

bool C_Viscometer::SendThermalSoak(CommandClient* client) {
    if (!Gate(200))
        return false;
    Queue(L"COS", {}, client);
    return true;
}

bool C_Viscometer::SendPositionMotors(int trayPosition, int motorMode, CommandClient* client) {
    Queue(L"CPM", Payload::TwoBytes(trayPosition, motorMode), client);
    return true;
}

bool C_Viscometer::SendAdvancedParams(bool store, CommandClient* client) {
    // The firmware is read first because that call takes the record lock itself. The fields are
    // then copied under both locks and the payload is built from the copy, so a later change to
    // the settings needs another send.
    const int firmware = FirmwareHundredths();
    ViscometerSettingsFields tube;
    {
        std::lock_guard lock(m_record);
        std::lock_guard tubeLock(m_record.tube);
        tube = m_record.tube;
    }
    Queue(L"CPR", Payload::AdvancedParams(store, tube, firmware, IsSimulated()), client);
    return true;
}

bool C_Viscometer::SendTestParams(bool store, CommandClient* client) {
    const int firmware = FirmwareHundredths();
    ViscometerSettingsFields tube;
    {
        std::lock_guard lock(m_record);
        std::lock_guard tubeLock(m_record.tube);
        tube = m_record.tube;
    }
    Queue(L"CPT", Payload::TestParams(store, tube, firmware, IsSimulated()), client);
    return true;
}

// Uses the same command as SendTestParams with the caller's values, so the stored tube settings
// stay as they are.
bool C_Viscometer::SendModifiedTestParams(std::uint32_t packed, std::uint8_t extra, int, CommandClient* client) {
    Queue(L"CPT", Payload::ModifiedTestParams(packed, extra, FirmwareHundredths(), IsSimulated()), client);
    return true;
}

bool C_Viscometer::SendWashParams(bool store, CommandClient* client) {
    const int firmware = FirmwareHundredths();
    ViscometerSettingsFields tube;
    {
        std::lock_guard lock(m_record);
        std::lock_guard tubeLock(m_record.tube);
        tube = m_record.tube;
    }
    Queue(L"CPW", Payload::WashParams(store, tube, firmware, IsSimulated()), client);
    return true;
}

bool C_Viscometer::QueueCommand(std::uint8_t bits, CommandClient* client) {
    // The simulated instrument has no valves to set.
    if (IsSimulated())
        return false;
    // Built with an explicit length of one, so a value of zero still sends its byte.
    Queue(L"CSB", std::string(1, char(bits)), client);
    return true;
}

bool C_Viscometer::SendSerialNumber(const std::wstring& text, CommandClient* client) {
    if (!LX_41::IsValidIdentifier(text))
        return false;
    Queue(L"CSN", Payload::SerialNumber(text), client);
    return true;
}

bool C_Viscometer::SendInstrumentOptions(bool flag, std::uint8_t a, std::uint8_t b, CommandClient* client) {
    if (!Gate(106))
        return false;
    Queue(L"CSO", Payload::InstrumentOptions(flag, a, b), client);
    return true;
}

bool C_Viscometer::SendPowerLevel(std::uint16_t level, CommandClient* client) {
    if (!Gate(211))
        return false;
    Queue(L"CSP", Payload::Word(level), client);
    return true;
}

bool C_Viscometer::SendStartTest(std::uint8_t position, bool flag0, bool flag1, CommandClient* client) {
    Queue(L"CST", Payload::StartTest(position, flag0, flag1), client);
    return true;
}

bool C_Viscometer::SendWash(bool flag0, bool flag1, bool flag2, bool flag3, CommandClient* client) {
    Queue(L"CSW", Payload::Wash(flag0, flag1, flag2, flag3, FirmwareHundredths()), client);
    return true;
}

bool C_Viscometer::SendTargetTemperature(double temperature, bool store, CommandClient* client) {
    const bool low = IsLowTemperature();
    // Worked out for the requested temperature, not the present one, and before the locks below
    // because it takes the record lock itself.
    const double correction = GetTemperatureCorrection(temperature);
    double tolerance = 0;
    {
        std::lock_guard lock(m_record);
        std::lock_guard tubeLock(m_record.tube);
        tolerance = m_record.tube.equilibrationTolerance;
    }
    Queue(L"CTE", Payload::TargetTemperature(store, temperature, low, tolerance, correction), client);
    return true;
}

bool C_Viscometer::QueryExtendedDrain(CommandClient* client) {
    // The answer comes back through HandleReplyPacket under the last two letters: QED as ED, QLS
    // as LS, QPL as PL.
    if (!Gate(206))
        return false;
    Queue(L"QED", {}, client);
    return true;
}

bool C_Viscometer::QueryLearnedSensorStatus(CommandClient* client) {
    if (!Gate(200))
        return false;
    Queue(L"QLS", {}, client);
    return true;
}

bool C_Viscometer::QueryPowerLevel(CommandClient* client) {
    if (!Gate(211))
        return false;
    Queue(L"QPL", {}, client);
    return true;
}

} // namespace MINI_LX
