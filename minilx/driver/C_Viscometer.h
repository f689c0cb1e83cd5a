#pragma once

// The driver of one MiniLX (the compact single-tube model and its polymer and low-temperature
// variants): the legacy driver's command queue, communication thread, client lists and line framing,
// with the MiniLX codes and payloads, its longer replies, 27-byte status, error table, identification
// and instrument record.
//
// Threads as in the legacy driver: requests go out on the communication thread (status polled every
// 495 ms while the queue is empty); replies are parsed and dispatched on the port's input thread,
// where CommandClient, InstrStatusClient and InstrErrorClient are called.
//
// Life: Create builds, restores the stored settings ("MiniLX<port>:<address>"), connects and checks
// the run limit; the destructor stores the settings and stops the thread before any member goes.

#include "legacy/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXFrame.h"
#include "minilx/record/ViscometerData.h"
#include "platform/system/Export.h"

#include <chrono>
#include <functional>
#include <optional>

namespace MINI_LX {

struct InstrumentStatus {
    std::uint16_t counter = 0;
    double bathTemperature = 0;
    std::uint16_t bathReading = 0;
    double targetTemperature = 0;
    std::uint16_t targetReading = 0;
    double analog1 = 0, analog2 = 0;
    double effluxTime = 0; // s
    std::uint8_t bulb = 0, instrumentStatus = 0, tubeState = 0;
    bool cupUp = false;
    std::uint8_t motorMode = 0, trayPosition = 0;
    std::uint8_t covered = 0, open = 0, shorted = 0, learned = 0, enabled = 0, outputs = 0;
    std::uint8_t acknowledgement = 0;
    char code[2]{};
};

class ORVANTA_EXPORT C_Viscometer : public LX_41::C_Viscometer {
public:
    static constexpr int kPollInterval = 495; // ms
    // Instrument status byte (15).
    static constexpr std::uint8_t kStatusCheckSolvents = 0x01, kStatusReady = 0x02, kStatusEquilibrating = 0x08,
                                  kStatusFault = 0x40;
    static constexpr std::uint8_t kFlagAMotorTray = 0x01, kFlagALowTemperature = 0x08, kFlagA25Positions = 0x20,
                                  kFlagAPolymer = 0x40, kFlagAMultiTemperature = 0x80;
    static constexpr std::uint8_t kFlagBOpticalSensors = 0x01, kFlagBSingleBulbTube = 0x04, kFlagB15Positions = 0x08,
                                  kFlagBThreeSolvents = 0x20;

    // The setup's model reply is the identification text of the search; empty in simulation, where
    // the simulated identity stands in.
    static std::unique_ptr<C_Viscometer> Create(const LX_41::ViscometerSetup& setup);

    explicit C_Viscometer(const LX_41::ViscometerSetup& setup);
    ~C_Viscometer() override;

    // ---- ViscometerInstrument ----
    std::wstring getType() override;
    std::wstring getDisplayName() override;
    std::wstring getName() override;
    std::wstring getSettingsName() override;
    void setName(std::wstring name) override;
    void setSettingsName(std::wstring name) override;
    std::wstring getTrayName(int tray) override;
    int getTrayCount() override;
    std::wstring saveTray() override;
    void loadTray(int what, std::wstring text) override;
    // Starts the communication thread (a thread that cannot start is reported) and queues the
    // start-up commands CSO, CTE, CPR, CPT, CPW (once the stored settings could be read).
    int connect() override;
    void onCommandResponse(std::wstring reply) override;

    // ---- Record ----
    // The MiniLX record; lock it (std::lock_guard on Data()) around every access.
    ViscometerData& Data() { return m_record; }
    int FirmwareHundredths();
    double GetFirmwareVersion();
    bool IsLowTemperature();
    int GetPollInterval();
    int GetCommandTimeout();
    std::uint16_t GetLastReading();
    double GetConfiguredTemperature();

    // In simulation, with a lab around the simulated instrument: the lab pours the samples the next
    // determinations pull, a solution of its polymer at the concentration (g/dL), or at 0 its
    // liquid itself. Nothing otherwise.
    void PourSimulatedSample(double concentration);

    // Temperature offsets. An index outside the table means no offset.
    int TemperatureToOffsetIndex(double temperature);
    double GetTemperatureOffset(int index);
    void SetTemperatureOffset(int index, double offset);
    double GetTemperatureCorrection(double temperature);
    // Sensor training at a temperature: flags 1 learned, 2 adjusted.
    bool HasSensorTrainingFlags(double temperature, std::uint8_t flags);
    bool IsSensorLearnedAt(double temperature) { return HasSensorTrainingFlags(temperature, 1); }
    bool IsSensorAdjustedAt(double temperature) { return HasSensorTrainingFlags(temperature, 2); }
    bool IsSensorTrainedAt(double temperature) { return HasSensorTrainingFlags(temperature, 3); }

    // ---- Status (each under the status lock) ----
    void GetStatusSnapshot(InstrumentStatus& snapshot);
    StatusBytes GetRawStatus();
    double GetBathTemperature();
    double GetTargetTemperature();
    double GetEffluxTime();
    std::uint8_t GetInstrumentStatus();
    std::uint8_t GetTubeStatus();
    std::uint8_t GetAcknowledgement();
    std::wstring GetStatusCodeText();
    // Whether any reply arrived after the time point (driver's clock). A silent instrument's last
    // status is stale: its busy tube state says nothing of a command sent since.
    bool AnsweredAfter(std::chrono::steady_clock::time_point since);
    static std::wstring GetTubeStatusText(unsigned code);
    static std::wstring FormatBitNames(std::uint8_t flags);
    static std::wstring GetErrorText(std::uint8_t code);

    // Run limit: when it is on, counts one run; at the limit the count starts again, the waste
    // container is asked to be emptied and every tray pauses after its current sample.
    void CountTestAndCheckLimit();
    // The same limit check without a run: for a limit or count the user has just changed.
    void CheckRunLimit();

    // ---- Prompt window ----
    // Who shows and closes the prompt window (on the GUI thread); the user interface sets it.
    void SetPromptHandler(std::function<void(unsigned stringId, bool show)> handler);
    // show: false when a prompt is open already; else asks for it. !show (ClosePrompt): true.
    bool ShowPrompt(unsigned stringId, bool show);
    bool ClosePrompt() { return ShowPrompt(0, false); }

    // ---- Commands: true when queued, false when the firmware gate or simulation refuses ----
    bool SendAbort(CommandClient* client = nullptr);
    bool SendAdjustTripPoints(CommandClient* client = nullptr);
    bool SendHomeMotors(CommandClient* client = nullptr);
    bool SendOpticalTripPoint(double level, CommandClient* client = nullptr);
    bool SendManualDrain(CommandClient* client = nullptr);
    bool SendManualPull(int bulbSelection, int trayPosition, int unused, CommandClient* client = nullptr);
    bool SendThermalSoak(CommandClient* client = nullptr);
    bool SendPositionMotors(int trayPosition, int motorMode, CommandClient* client = nullptr);
    bool SendAdvancedParams(bool store, CommandClient* client = nullptr);
    bool SendTestParams(bool store, CommandClient* client = nullptr);
    bool SendModifiedTestParams(std::uint32_t packed, std::uint8_t extra, int spare, CommandClient* client = nullptr);
    bool SendWashParams(bool store, CommandClient* client = nullptr);
    bool SendReleaseCup(CommandClient* client = nullptr);
    bool QueueCommand(std::uint8_t bits, CommandClient* client = nullptr); // CSB
    bool SendSerialNumber(const std::wstring& text, CommandClient* client = nullptr);
    bool SendInstrumentOptions(bool flag, std::uint8_t a, std::uint8_t b, CommandClient* client = nullptr);
    bool SendPowerLevel(std::uint16_t level, CommandClient* client = nullptr);
    bool SendStartTest(std::uint8_t position, bool flag0, bool flag1, CommandClient* client = nullptr);
    bool SendWash(bool flag0, bool flag1, bool flag2, bool flag3, CommandClient* client = nullptr);
    bool SendTargetTemperature(double temperature, bool store, CommandClient* client = nullptr);
    bool SendLearnSensor(CommandClient* client = nullptr);
    bool SendClearTrainingLevels(CommandClient* client = nullptr);
    bool QueryExtendedDrain(CommandClient* client = nullptr);
    bool QueryLearnedSensorStatus(CommandClient* client = nullptr);
    bool QueryPowerLevel(CommandClient* client = nullptr);

protected:
    // The legacy start, then the run limit check against the restored count.
    void Start();
    void HandleReplyPacket(const ReplyPacket& reply) override;
    std::size_t ReplyItemLimit() const override { return kMaxReplyItems; }
    std::wstring SettingsId() override;
    std::wstring PortAndAddress() override;
    void HandleCommunicationLoss() override;
    // The simulated MiniLX as a lab receives it: the constants of the bulbs it simulates and a
    // calibrated temperature offset table.
    void LoadDeliveredSettings() override;
    // The start-up commands and the run limit check, for settings read only after the start.
    void SettingsReadLate() override;

private:
    bool Gate(int minimum);
    void CheckRunLimit(bool countRun);
    // CSO, CTE, CPR, CPT, CPW from the record (a build without a third solvent has no rinse to send).
    void SendStartUpSettings();
    void HandleStatus(const ReplyPacket& reply);
    void HandleError(std::uint8_t code);
    void NotifyStatusClients();
    void ApplyIdentity(const std::wstring& text, bool withTray);
    int OffsetSlot(int index);

    ViscometerData m_record;
    std::mutex m_statusLock;
    StatusBytes m_status{};
    std::optional<std::chrono::steady_clock::time_point> m_lastReply; // under the status lock
    bool m_initialQueries = false; // input thread only
    // A status poll has been answered since the start: the settings connect() queued went first.
    bool m_settingsSent = false; // input thread only
    std::mutex m_promptLock;
    std::function<void(unsigned, bool)> m_prompt;
    bool m_promptOpen = false;
};

} // namespace MINI_LX
