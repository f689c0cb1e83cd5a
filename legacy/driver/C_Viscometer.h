#pragma once

// The driver of one TLX-41 on a port: the ViscometerInstrument the group, the menus and the views
// talk to. It owns the instrument record, the command queue with its communication thread, and the
// status and error model.
//
// Requests are queued, never awaited by their sender: each Send* operation formats its entry and
// returns; the answer reaches the entry's CommandClient (the driver's own when none is given, which
// keeps it as the record's last answer). A sender that must wait uses a CommandWait.
//
// Threads. The communication thread sends one request at a time, polls the status (QST) when the
// queue is empty and the poll interval has passed, waits up to 4000 ms for the reply (on the
// driver's clock) and reports a communication loss once per outage after 20000 ms without a reply.
// Replies are parsed and dispatched on the port's input thread (onNewInput): CommandClient,
// InstrStatusClient and InstrErrorClient are called there.
//
// Locks, in this order: queue, current command, status; the ViscometerData lock before a tube's and
// the energy-saver lock. A CommandClient is called with the queue and current-command locks held,
// so it must not queue a request nor wait for a thread that may be queueing; a client list's lock
// is held while its clients are called.
//
// Life: Create builds, then watches the port, restores the stored settings and connects (Start):
// the port's thread never meets a driver still under construction. A class derived from it
// calls StoreAndDisconnect (or Disconnect) first thing in its destructor, so that the thread never
// meets a half-destroyed driver and the stored settings are the derived driver's whole text.

#include "appcore/instruments/CommandClient.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/IPortWatcher.h"
#include "legacy/driver/LegacyProfile.h"
#include "legacy/protocol/LegacyFrame.h"
#include "legacy/record/InstrumentStatus.h"
#include "legacy/record/ViscometerData.h"
#include "platform/system/Export.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class InstrErrorClient;
class InstrStatusClient;
class ViscometerGroup;

namespace HVXCMN {
class IClock;
class IClockSleeper;
class IPortSimulatedDevice;
class IPortTalker;
} // namespace HVXCMN

namespace LX_41 {

class CActionSecuritiesArray;
class CommandWait;
class IViscometerServices;

struct ViscometerSetup {
    std::wstring portName;
    wchar_t address = L'1';
    // The model reply's text from the search; empty for a simulated instrument.
    std::wstring modelReply;
    ViscometerGroup* group = nullptr; // the group that owns the driver; not owned
    bool simulated = false;           // the registry's "Simulate"
    HVXCMN::HVXPortType portType = HVXCMN::HVXPortSerial;
    // The simulated instrument behind a simulated serial port; null for a real port.
    std::shared_ptr<HVXCMN::IPortSimulatedDevice> device;
    std::shared_ptr<IViscometerServices> services; // null: the application core's
    std::shared_ptr<HVXCMN::IClock> clock;         // null: the steady clock
    const LegacyProfile* profile = nullptr;        // null: the TLX-41's; outlives the driver
};

class ORVANTA_EXPORT C_Viscometer : public ViscometerInstrument, public HVXCMN::IPortWatcher, public CommandClient {
public:
    static constexpr std::chrono::milliseconds kReplyTimeout{4000};
    static constexpr std::chrono::milliseconds kCommunicationLoss{20000};
    static constexpr int kPollInterval = 995, kFastPollInterval = 199; // ms
    // Refusals (status byte 15 = 134) of one request after which its client receives an empty answer:
    // a request goes out at most twelve times.
    static constexpr int kMaxRetries = 11;
    static constexpr int kSides = 2;

    static std::unique_ptr<C_Viscometer> Create(const ViscometerSetup& setup);

    explicit C_Viscometer(const ViscometerSetup& setup);
    C_Viscometer(const C_Viscometer&) = delete;
    C_Viscometer& operator=(const C_Viscometer&) = delete;
    ~C_Viscometer() override;

    // Stops the communication thread and waits for it; idempotent.
    void Disconnect();
    // Stores the settings (saveTray) once, then disconnects; idempotent. Settings that could not be
    // read at the start (and have not been since) are not stored: the record keeps what it holds.
    void StoreAndDisconnect();
    // Instrument time between two reads of stored settings that could not be read.
    static constexpr std::chrono::seconds kSettingsRetry{3};
    // True while the stored settings could not be read: the driver holds defaults it neither runs
    // trays with, sends to the instrument nor stores; they are read again every kSettingsRetry.
    bool SettingsUnread() const { return m_settingsUnread; }
    // Stores the settings as the instrument's record, as the configuration views do on OK; false,
    // storing nothing, while the stored settings could not be read, or when the archive failed (it
    // reports its own failure).
    bool StoreSettingsChecked();
    // While the stored settings could not be read: why a command that saves the settings under a
    // name or restores a named record into the instrument does nothing (the defaults held would be
    // saved, or what was restored replaced by the record once read). Empty once they are read.
    std::wstring UnreadSettingsRefusal();

    // ---- ViscometerInstrument: identity and connection ----
    std::wstring getType() override;
    std::wstring getDisplayName() override;
    std::wstring getName() override;
    std::wstring getSettingsName() override;
    // A name with control characters is refused like an empty one; the monitors hear of it anyway.
    void setName(std::wstring name) override;
    void setSettingsName(std::wstring name) override;
    int connect() override;
    // Tray runs, actions and tray texts come with the tray layer; until then the driver has no
    // tray in use and its tray text is the record's text.
    void abortTray(int tray) override;
    void executeTray(int tray, TrayWatcher* watcher) override;
    Action* createActionByName(std::wstring name) override;
    Action* createAction(int id) override;
    Action* createConfigAction(int index) override;
    Action* createSampleAction(int index) override;
    Action* createServiceAction(int index) override;
    std::wstring saveTray() override;
    void* getTrayRecord(int tray) override;
    int getTrayCount() override;
    std::wstring getTrayName(int tray) override;
    void pauseTray(int tray, bool now) override;
    bool getTubeFlag(int tray) override;
    void resumeTray(int tray) override;
    void loadTray(int what, std::wstring text) override;
    bool trayAvailableToAbort(int tray) override;
    bool trayAvailableToPause(int tray) override;
    bool trayAvailableToResume(int tray) override;
    bool trayAvailableToRun(int tray) override;
    void washTray(int tray, TrayWatcher* watcher) override;

    // The driver's own client: keeps the answer as the record's last answer.
    void onCommandResponse(std::wstring reply) override;
    // The port's input: reply frames are collected and dispatched here.
    void onNewInput(const std::wstring& input) override;

    // ---- Record ----
    // The record; lock it (std::lock_guard on Data()) around every access.
    ViscometerData& Data() { return m_data; }
    wchar_t GetAddress();
    int GetCommandTimeout();
    int GetPollInterval();
    void SetFastPolling(bool fast);
    std::uint16_t GetLastReading();
    bool IsSimulated() const { return m_simulated; }
    // The simulated instrument behind the simulated port; null for a real port.
    const std::shared_ptr<HVXCMN::IPortSimulatedDevice>& SimulatedDevice() const { return m_device; }
    HVXCMN::IClock& Clock() { return *m_clock; }
    IViscometerServices& Services() { return *m_services; }
    ViscometerGroup* Group() { return m_group; }

    // ---- Menu security (the tray layer keeps the tables) ----
    // 0 the Configure table, 1 the Service table; null for a driver without menus.
    virtual CActionSecuritiesArray* GetActionSecurities(int) { return nullptr; }
    // The level either table requires for the action of that name; 0 when neither names it.
    virtual int GetRequiredLevel(const std::wstring&) { return 0; }

    // ---- Requests (each queues and returns true unless said) ----
    bool SendAbort(int side, CommandClient* client = nullptr);
    bool SendAdvanceTray(int side, std::uint8_t flag, CommandClient* client = nullptr);
    bool SendClearError(CommandClient* client = nullptr);
    // False with firmware older than 1.02; not queued for a simulated instrument.
    bool SendEnergySaverCommand(bool stayAwake, CommandClient* client = nullptr);
    // False when a C constant is not positive; nothing at all for a simulated instrument.
    bool SendTubeConstants(bool flag, CommandClient* client = nullptr);
    bool SendOTSetting(bool high, CommandClient* client = nullptr);
    bool SendAdvancedParams(bool flag, CommandClient* client = nullptr);
    bool SendTestParams(bool flag, CommandClient* client = nullptr);
    bool SendWashParams(bool flag, CommandClient* client = nullptr);
    // False for a text with control characters.
    bool SendSerialNumber(const std::wstring& text, CommandClient* client = nullptr);
    bool SendInstrumentOptions(bool dual, CommandClient* client = nullptr);
    bool SendStartTest(int side, bool firstRun, bool wetRun, CommandClient* client = nullptr);
    bool SendStartWash(int side, bool solventA, bool solventB, CommandClient* client = nullptr);
    // The single bath's target (the TLX-41's form: tube 0's settings).
    bool SendTargetTemperature(bool flag, CommandClient* client = nullptr);
    // One bath's target, for a build with a bath per tube: tube 0 or 1, the last-of-batch flag.
    bool SendTargetTemperature(int tube, bool lastOfBatch, CommandClient* client = nullptr);
    // Every bath's target as the build sends a batch of them (the last one flagged last of batch).
    void SendTargetTemperatures(CommandClient* client = nullptr);
    bool QueryModelType(CommandClient* client = nullptr);
    bool QueryReading(CommandClient* client = nullptr);
    void RequestEnergySaverUpdate();

    // ---- Status (each under the status lock) ----
    const LegacyProfile& Profile() const { return m_profile; }
    double GetEffluxTime(int side);
    std::uint8_t GetStatusFlags();
    std::uint8_t GetTubeState(int side);
    // The acknowledgement byte; a build with two ORs them, so that a test of error bits sees both.
    virtual std::uint8_t GetErrorCode();
    std::wstring GetStatusCodeText();
    StatusBytes GetRawStatus();
    void GetStatusSnapshot(InstrumentStatus& snapshot);
    // Per bath (1 the right one, any other the left one; a single bath answers for both).
    double GetActualTemperature(int bath);
    double GetReportedTargetTemperature(int bath);
    std::uint16_t GetRawActualTemperature(int bath);
    std::uint16_t GetRawTargetTemperature(int bath);
    // The profile's sleeping bit; seen asleep, the driver asks for a new energy-saver command.
    bool IsSleeping();
    std::wstring FormatBitNames(std::uint8_t flags);
    std::wstring GetTubeStateText(unsigned code) const;
    std::wstring GetErrorText(std::uint8_t code) const;
    // True from a reported communication loss until the next reply.
    bool IsLinkLost();
    // A request or poll is out and its reply wait has not ended.
    bool IsAwaitingReply();

    // Clients are not owned; remove them before they go.
    void AddStatusClient(InstrStatusClient* client);
    void RemoveStatusClient(InstrStatusClient* client);
    void AddErrorClient(InstrErrorClient* client);
    void RemoveErrorClient(InstrErrorClient* client);

    // CommandWait's registration: removing also withdraws its queued and current requests.
    void AddWait(CommandWait* wait);
    void RemoveWait(CommandWait* wait);

    // The name the settings are stored under: the model, the port and the address ("LX42COM1:1").
    virtual std::wstring SettingsId();
    // The port the instrument answers on and its address there ("COM1:1"): no other instrument has both.
    virtual std::wstring PortAndAddress();

protected:
    // Restores the stored settings (or, none stored, the defaults) and connects: what Create does
    // after building. Settings that cannot be read are said in the error monitor and read again on a
    // thread of the driver until they can be (SettingsUnread).
    void Start();
    // A simulated instrument with nothing stored comes as a lab receives it: its tubes' constants.
    virtual void LoadDeliveredSettings();
    // On the retry thread, once settings that could not be read at the start have been (or none
    // were found after all): what a build does with its settings at the start, done now.
    virtual void SettingsReadLate() {}
    // The reply dispatcher and the error handler, on the port's input thread. A later family with
    // its own codes and status layout replaces the dispatcher and says how long its replies get.
    virtual void HandleReplyPacket(const ReplyPacket& reply);
    virtual std::size_t ReplyItemLimit() const { return kMaxReplyItems; }
    void HandleInstrumentError(std::uint8_t code);
    // On the communication thread, once per outage; the base pauses, reports and ends the waits.
    virtual void HandleCommunicationLoss();
    // Ends every CommandWait with a link loss (and later ones until the next reply).
    void MarkLinkLost();
    // The building blocks of a derived dispatcher and sender.
    void Queue(std::wstring_view code, const std::string& payload, CommandClient* client);
    void WakeThread();
    // Hands the answer to the current command's client (takes the queue and current-command locks).
    void AnswerCurrentCommand(const std::wstring& answer);
    // Whether a sent command waits for its answer; a reply while none does answers the status poll,
    // which goes out only once the queue is empty.
    bool CommandOutstanding();
    void ReportError(const std::wstring& reason, int level);
    // The acknowledgement of the current command (a derived dispatcher's): taken, its client gets the
    // code letters; not taken, it goes back to the queue, at most kMaxRetries times in a row, and then
    // its client gets an empty answer.
    void AcknowledgeCurrentCommand(bool taken, const std::wstring& letters);
    // Publishes the status with the tube states a run shows in place of the instrument's own (see
    // RunTubeStates): a status window or pane reading between the reply's bytes and an override
    // would show a paused tray's tube in the Manual Abort of the pause's own abort.
    void StoreStatus(StatusBytes status);
    void SetTubeStateByte(int side, std::uint8_t state);
    // Shows those states again (a pause marked since the status was published), then calls the
    // status clients.
    void NotifyStatusClients();
    // Held while a status is published (its run states computed and stored), and by a change of the
    // run flags together with the tube state it shows: no status computed before such a change is
    // stored after it.
    std::mutex& StatusPublishing() { return m_publishing; }
    // Calls every InstrStatusClient under the list's lock.
    void CallStatusClients();
    // Offers the code to the InstrErrorClients in order; true when one took it.
    bool OfferToErrorClients(std::uint8_t code);
    // The tube of a tray is running a tray (error handling aborts those trays on a system error).
    bool TubeRunning(int side);
    // An instrument repeats an error in every status reply until it is gone, the answers to the
    // clear-error requests included. Queues CCE unless one was queued less than a poll interval ago.
    void ClearErrorOncePerPoll();
    // Whether the code read from acknowledgement byte `slot` of a status reply starts an error to
    // handle (offer, store, abort): not 0 and not what that byte held in the reply before.
    bool ErrorStarts(std::uint8_t code, std::size_t slot = 0);

private:
    struct CommandEntry {
        std::wstring text; // address, code and hex payload
        CommandClient* client = nullptr;
        int refusals = 0; // times the instrument did not take it (status byte 15 = 134)
    };

    enum class SettingsRead { restored, none, failed };
    // Reads the stored settings into the driver; a failure is reported unless it already was.
    SettingsRead ReadStoredSettings();
    // None stored: a new instrument, with the delivered settings when simulated.
    void TakeNewInstrumentSettings();
    void StartSettingsRetry();
    void RetrySettingsRead();
    void StopSettingsRetry();

    void SetCurrentCommand(std::unique_ptr<CommandEntry> entry);
    void CommunicationThread();
    // Waits for the reply to the line sent at `sent`, at most until `deadline`; true when it came.
    bool WaitForReply(std::chrono::steady_clock::time_point sent, std::chrono::steady_clock::time_point deadline);
    void Send(const std::wstring& line);
    void AnswerCurrent(const std::wstring& answer);
    void HandleStatusReply(const ReplyPacket& reply);
    // The tube states a run shows in place of the instrument's own, by side: a paused run's tube in
    // the profile's paused state, one waiting out its start delay in its delayed state (if it has one).
    std::array<std::optional<std::uint8_t>, kSides> RunTubeStates();
    void CheckParameterResend(std::uint8_t flags);
    void CheckEnergySaver();
    void ApplyModelText(const std::wstring& text);

    const LegacyProfile& m_profile;
    ViscometerData m_data;
    ViscometerGroup* m_group;
    const bool m_simulated;
    std::shared_ptr<IViscometerServices> m_services;
    std::shared_ptr<HVXCMN::IClock> m_clock;
    std::shared_ptr<HVXCMN::IPortSimulatedDevice> m_device;
    HVXCMN::IPortTalker* m_talker = nullptr; // the port's, from Start until the port closes
    const HVXCMN::HVXPortType m_portType;

    std::mutex m_queueMutex;
    std::deque<std::unique_ptr<CommandEntry>> m_queue;
    std::mutex m_currentMutex;
    std::unique_ptr<CommandEntry> m_current;

    std::mutex m_statusMutex;
    std::mutex m_publishing; // before m_data and m_statusMutex
    StatusBytes m_status{};

    std::mutex m_energyMutex;
    bool m_energyRequest = false;
    int m_rememberedWeekday = -1;
    std::int64_t m_lastWakeDelay = 0;
    bool m_resendLatch = false; // input thread only
    // Input thread only: the error of the last replies in each acknowledgement byte, handled once;
    // when CCE was last queued.
    std::array<std::uint8_t, 2> m_errorHandled{};
    std::optional<std::chrono::steady_clock::time_point> m_lastClearError;

    std::mutex m_statusClientsMutex;
    std::vector<InstrStatusClient*> m_statusClients;
    std::mutex m_errorClientsMutex;
    std::vector<InstrErrorClient*> m_errorClients;
    std::mutex m_waitsMutex;
    std::vector<CommandWait*> m_waits;
    bool m_linkLost = false; // guarded by m_waitsMutex

    std::wstring m_frame; // the reply being collected; input thread only
    std::atomic<bool> m_dropFrame{false}; // set by connect: the input thread drops a partial reply

    std::atomic<bool> m_stored{false};
    std::atomic<bool> m_unwatched{false};
    std::atomic<bool> m_settingsUnread{false};
    // The retry of unread settings: made by Start, stopped and joined by StoreAndDisconnect.
    std::unique_ptr<HVXCMN::IClockSleeper> m_settingsSleeper;
    std::thread m_settingsThread;
    std::mutex m_threadMutex;
    bool m_stop = false;
    bool m_replyArrived = false;
    std::chrono::steady_clock::time_point m_replyAt{}; // when the last reply came
    bool m_wakeOnReply = false; // a reply wakes the thread: the poll is due or a request waits
    bool m_awaitingReply = false;
    std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper; // the communication thread's
    std::thread m_thread;
};

} // namespace LX_41
