#pragma once

// Shared pieces of the TLX60 action tests: a scripted instrument link that records every command line
// it is given and answers from a script (status replies with busy bits, wrong codes, silence, fixed
// query replies) on a thread of its own, as a serial link does; and an instrument over that link for
// tests that do without the driver. The link polls the status on its own at a tiny period, so an
// action's waits for the end of an operation see the busy bits clear after a scripted number of polls.

#include "framework/ActionDescription.h"
#include "framework/CommandResponse.h"
#include "framework/ConfigParameterMap.h"
#include "framework/ICommandClient.h"
#include "framework/ICommandResponseClient.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrumentCommand.h"
#include "framework/IControlSource.h"
#include "framework/IInstrumentErrorClient.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "framework/tests/ActionTestSupport.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/ISupportsBathCooling.h"
#include "kincore/KVTestResult.h"
#include "tlx60/driver/IStatusResponse.h"
#include "tlx60/driver/StatusResponse.h"
#include "tlx60/driver/StatusResponse109.h"
#include "tlx60/driver/TLX62.h"
#include "tlx60/driver/tests/DriverTestSupport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tlx60actiontest {

using ORVANTA_CMN::actiontest::EventLog;
using ORVANTA_CMN::actiontest::LoggingActionWatcher;
using ORVANTA_CMN::actiontest::LoggingThreadWatcher;
using ORVANTA_CMN::actiontest::RecordingErrorLogger;
using protocoltest::kEventDeadline;

// Firmware whose status reply carries the 84-byte record.
constexpr double kFirmware116 = 1.16;

// How the scripted firmware answers one command.
struct Answer {
    enum class Kind {
        // A firmware command is answered by the status reply naming it; a query by its scripted reply
        // text, or by silence when it has none.
        Normal,
        // The status reply naming another command (text: its two-letter code).
        WrongCode,
        // Nothing: the link gives up and hands over an empty reply, as after its time-out.
        Silence,
        // The text as the reply.
        Text,
    };

    Kind kind = Kind::Normal;
    std::wstring text;
    // Status polls for which the element's tray stays busy after the reply.
    unsigned busyPolls = 0;
    // The tray status code while busy; 0 (idle) afterwards.
    std::uint8_t busyStatusCode = 1;
    // When set, the status record's last test result of the element from the reply on.
    bool setsResult = false;
    KV_COMMON::KVTestResult result{};
};

// The firmware's status of one bath as the link reports it.
struct BathState {
    unsigned busyPolls = 0;
    std::uint8_t busyStatusCode = 1;
    // Reported while not busy; 2 is "Seeking Temperature".
    std::uint8_t idleStatusCode = 0;
    double targetTemperature = 40.0;
    double currentTemperature = 40.0;
    KV_COMMON::KVTestResult lastResult{};
};

// The lines a link was given as the trace a test compares: "SM" for a firmware command, "QPU" for a
// query (the code after the start character and the address, without the command kind "C").
inline std::wstring traceEntry(const std::wstring& line, std::size_t addressLength) {
    const std::size_t start = 1 + addressLength;
    if (line.size() < start + 3)
        return line;
    const std::wstring entry = line.substr(start, 3);
    return entry[0] == L'C' ? entry.substr(1) : entry;
}

// A link whose firmware is a script. Records every line it is asked to send (FakeLink), answers the
// commands in order on its own thread and, while a status query is set, sends the status query at
// the poll period between commands. Replies go to the response client the driver registers.
class ScriptedLink : public protocoltest::FakeLink {
public:
    explicit ScriptedLink(double firmwareVersion = kFirmware116, std::wstring addressText = L"0")
        : m_layout84(firmwareVersion > 1.08), m_addressText(std::move(addressText)) {
        m_worker = std::thread([this] { Work(); });
    }

    ~ScriptedLink() override { disconnect(); }

    // ---- Script ----

    // How every later command of the code is answered, unless a one-shot answer is queued for it.
    void always(const std::wstring& code, Answer answer) {
        std::lock_guard lock(m_mutex);
        m_always[code] = std::move(answer);
    }
    // The answer to the next command of the code only; several queue in order.
    void once(const std::wstring& code, Answer answer) {
        std::lock_guard lock(m_mutex);
        m_once[code].push_back(std::move(answer));
    }
    // The reply text of a query code ("PU" for "QPU"); shorthand for always (code, Text).
    void queryReply(const std::wstring& code, const std::wstring& text) {
        Answer answer;
        answer.kind = Answer::Kind::Text;
        answer.text = text;
        always(code, std::move(answer));
    }
    void setBath(std::uint8_t bath, const BathState& state) {
        std::lock_guard lock(m_mutex);
        m_baths.at(bath) = state;
    }
    BathState bath(std::uint8_t bath) {
        std::lock_guard lock(m_mutex);
        return m_baths.at(bath);
    }
    // Called on the link's thread with each command line before it is answered (a test may hold
    // the link there to change the script in step with the commands).
    void onCommand(std::function<void(const std::wstring& line)> hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

    // Once a command of the code has been answered, the link answers nothing more and stops
    // polling, as a link whose instrument has gone.
    void goQuietAfter(const std::wstring& code) {
        std::lock_guard lock(m_mutex);
        m_quietAfter = code;
    }
    bool waitUntilQuiet() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventDeadline, [this] { return m_quiet; });
    }

    // Hands a reply that no command asked for to the driver, on the calling thread (a parameter
    // reply that fills the driver's model, say).
    void deliver(const std::wstring& reply) { Deliver(nullptr, reply); }

    // ---- What was sent ----

    std::vector<std::wstring> trace() {
        std::vector<std::wstring> entries;
        for (const std::wstring& line : sent())
            entries.push_back(traceEntry(line, m_addressText.size()));
        return entries;
    }
    // Waits until count lines have been sent.
    bool waitForCommands(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventDeadline, [&] { return m_answered >= count; });
    }
    // Waits until the link has delivered count status replies (polls and command replies) more.
    bool waitForStatusReplies(std::size_t count) {
        std::unique_lock lock(m_mutex);
        const std::uint64_t target = m_statusReplies + count;
        return m_changed.wait_for(lock, kEventDeadline, [&] { return m_statusReplies >= target; });
    }

    // Why the commands whose line could not be made were not sent.
    std::vector<std::wstring> unsendable() {
        std::lock_guard lock(m_mutex);
        return m_unsendable;
    }

    // ---- ICommunicationsInterface ----

    void disconnect() override {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
            m_worker.join();
    }
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(command));
        }
        m_changed.notify_all();
    }
    // The driver's poll period is not used: the link polls at its own tiny period.
    void setStatusQuery(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> query, std::int64_t) override {
        {
            std::lock_guard lock(m_mutex);
            m_statusQuery = std::move(query);
        }
        m_changed.notify_all();
    }
    // Polls without a status query set by a driver (an instrument that only wants the replies).
    void pollStatus(bool on) {
        {
            std::lock_guard lock(m_mutex);
            m_pollWithoutQuery = on;
        }
        m_changed.notify_all();
    }

private:
    static constexpr std::chrono::milliseconds kPollPeriod{1};

    void Work() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_changed.wait_for(lock, kPollPeriod, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                break;
            if (m_quiet) {
                m_changed.wait(lock, [this] { return m_stop; });
                continue;
            }
            if (!m_queue.empty()) {
                const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command = m_queue.front();
                m_queue.pop_front();
                lock.unlock();
                AnswerCommand(command);
                lock.lock();
                ++m_answered;
                m_changed.notify_all();
                continue;
            }
            if (!m_statusQuery && !m_pollWithoutQuery)
                continue;
            const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> query = m_statusQuery;
            for (BathState& state : m_baths) {
                if (state.busyPolls > 0)
                    --state.busyPolls;
            }
            const std::wstring reply = StatusReplyLocked();
            lock.unlock();
            Deliver(query ? query->commandClient() : nullptr, reply);
            lock.lock();
        }
    }

    void AnswerCommand(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command) {
        std::wstring line;
        try {
            line = command->commandText();
        } catch (const std::exception& error) {
            // A command that cannot make its line never reaches the firmware: the test sees the
            // action's time-out instead of the link's thread ending.
            const std::string what = error.what();
            {
                std::lock_guard lock(m_mutex);
                m_unsendable.push_back(std::wstring(what.begin(), what.end()));
            }
            Deliver(command->commandClient(), std::wstring());
            return;
        }
        FakeLink::sendCommand(command);
        std::function<void(const std::wstring&)> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_hook;
        }
        if (hook)
            hook(line);

        const std::size_t kindAt = 1 + m_addressText.size();
        const bool isQuery = line.size() > kindAt && line[kindAt] == L'Q';
        const std::wstring code = line.size() >= kindAt + 3 ? line.substr(kindAt + 1, 2) : std::wstring();
        const std::uint8_t element = ElementOf(line, kindAt + 3);

        std::wstring reply;
        {
            std::lock_guard lock(m_mutex);
            Answer answer;
            auto queued = m_once.find(code);
            if (queued != m_once.end() && !queued->second.empty()) {
                answer = queued->second.front();
                queued->second.pop_front();
            } else if (const auto rule = m_always.find(code); rule != m_always.end()) {
                answer = rule->second;
            }
            switch (answer.kind) {
            case Answer::Kind::Silence:
                break;
            case Answer::Kind::Text:
                reply = answer.text;
                break;
            case Answer::Kind::WrongCode:
                m_lastCommand = answer.text;
                reply = StatusReplyLocked();
                break;
            case Answer::Kind::Normal:
                if (isQuery && code != L"ST")
                    break;
                if (!isQuery) {
                    m_lastCommand = code;
                    if (element < m_baths.size()) {
                        BathState& state = m_baths[element];
                        state.busyPolls = answer.busyPolls;
                        state.busyStatusCode = answer.busyStatusCode;
                        if (answer.setsResult)
                            state.lastResult = answer.result;
                    }
                }
                reply = StatusReplyLocked();
                break;
            }
        }
        Deliver(command->commandClient(), reply);
        {
            std::lock_guard lock(m_mutex);
            if (!m_quietAfter.empty() && code == m_quietAfter)
                m_quiet = true;
        }
        m_changed.notify_all();
    }

    void Deliver(std::shared_ptr<ORVANTA_CMN::ICommandClient> commandClient, const std::wstring& reply) {
        const std::shared_ptr<ORVANTA_CMN::ICommandResponseClient> receiver = client();
        if (!receiver)
            return;
        if (reply.rfind(L"QST", 0) == 0) {
            std::lock_guard lock(m_mutex);
            ++m_statusReplies;
        }
        receiver->processCommandResponse(
            std::make_shared<ORVANTA_CMN::CommandResponse>(std::move(commandClient), reply));
        m_changed.notify_all();
    }

    // The element byte of a firmware command: the two hex digits after the code; 0 when absent.
    static std::uint8_t ElementOf(const std::wstring& line, std::size_t at) {
        if (line.size() < at + 2)
            return 0;
        const auto digit = [](wchar_t c) -> int {
            if (c >= L'0' && c <= L'9')
                return c - L'0';
            if (c >= L'A' && c <= L'F')
                return c - L'A' + 10;
            return -1;
        };
        const int high = digit(line[at]);
        const int low = digit(line[at + 1]);
        return high < 0 || low < 0 ? 0 : std::uint8_t(high * 16 + low);
    }

    std::wstring StatusReplyLocked() {
        protocoltest::StatusFields fields;
        fields.statusCount = ++m_statusCount;
        fields.lastErrorCode = 0;
        fields.errorLevel = 0;
        fields.miscellaneous = {0, 0};
        fields.instrumentStatus = 0;
        fields.remote = 1;
        fields.preheatFlags = 0;
        fields.preheatStates = 0;
        fields.valves = {0, 0};
        fields.trayPosition = {0, 0};
        fields.covered = {0, 0};
        fields.opened = {0, 0};
        fields.shorted = {0, 0};
        fields.calibrated = {1, 1};
        std::uint8_t busy = 0;
        for (std::size_t bath = 0; bath < m_baths.size(); ++bath) {
            const BathState& state = m_baths[bath];
            const bool trayBusy = state.busyPolls > 0;
            if (trayBusy)
                busy = std::uint8_t(busy | (1u << bath));
            fields.trayStatusCode[bath] = trayBusy ? state.busyStatusCode : state.idleStatusCode;
            fields.testResult[bath] = std::uint32_t(std::lround(state.lastResult.effluxTime * 100.0));
            fields.bulb[bath] = state.lastResult.bulb;
            fields.targetTemperature[bath] = std::int32_t(std::lround(state.targetTemperature * 1000.0));
            fields.currentTemperature[bath] = std::int32_t(std::lround(state.currentTemperature * 1000.0));
            fields.trayOpTimeCount[bath] = 0xFFFFFFFF;
            fields.trayOpCount[bath] = 0xFFFF;
        }
        fields.busy = busy;
        fields.lastCommand = {std::uint8_t(m_lastCommand.size() > 0 ? m_lastCommand[0] : 0),
                              std::uint8_t(m_lastCommand.size() > 1 ? m_lastCommand[1] : 0)};
        return protocoltest::statusReply(fields, m_layout84);
    }

    const bool m_layout84;
    const std::wstring m_addressText;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>> m_queue;
    std::map<std::wstring, Answer> m_always;
    std::map<std::wstring, std::deque<Answer>> m_once;
    std::array<BathState, 2> m_baths{};
    std::function<void(const std::wstring&)> m_hook;
    std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> m_statusQuery;
    bool m_pollWithoutQuery = false;
    std::wstring m_lastCommand;
    std::vector<std::wstring> m_unsendable;
    std::uint32_t m_statusCount = 0;
    std::uint64_t m_statusReplies = 0;
    std::size_t m_answered = 0;
    std::wstring m_quietAfter;
    bool m_quiet = false;
    bool m_stop = false;
    std::thread m_worker;
};

// A TLX62 as the actions see it, without the driver: commands go over a ScriptedLink, status replies
// are decoded with the protocol's status classes, and every other reply is acknowledged by its code.
// Its parameters are set by the test per element; test methods come from a source the test gives.
// Records busy-flag changes in the event log ("busy 1 0" is busy true for element 0).
class ScriptedInstrument : public protocoltest::ModelStubs<KV_COMMON::IKinematicInstrument>,
                           public ORVANTA_CMN::ICommandResponseClient,
                           public ORVANTA_CMN::IMultiTemperatureInfoProvider,
                           public ORVANTA_CMN::IControlSource,
                           public KV_COMMON::ISupportsBathCooling,
                           public std::enable_shared_from_this<ScriptedInstrument> {
public:
    using MethodSource = std::function<std::shared_ptr<KV_COMMON::ITestMethod>(
        const ORVANTA_CMN::ActionDescription& method, std::uint8_t element)>;

    static std::shared_ptr<ScriptedInstrument> create(EventLog& log, double firmwareVersion = kFirmware116) {
        auto instrument = std::shared_ptr<ScriptedInstrument>(new ScriptedInstrument(log, firmwareVersion));
        instrument->m_link->setResponseClient(instrument->m_receiver);
        instrument->m_receiver->attach(instrument.get());
        instrument->m_link->pollStatus(true);
        return instrument;
    }

    ~ScriptedInstrument() override {
        m_receiver->attach(nullptr);
        m_link->disconnect();
    }

    ScriptedLink& link() { return *m_link; }
    std::shared_ptr<RecordingErrorLogger> logger() { return m_logger; }
    void setStatusQueryInterval(std::int64_t interval) { m_interval = interval; }
    void setSimulated(bool simulated) { m_simulated = simulated; }
    // Every bath has coolers, switched on.
    void setCoolers(bool coolers) { m_coolers = coolers; }
    void setMethodSource(MethodSource source) { m_methods = std::move(source); }
    // The element's parameter of that key (replacing one set before).
    void setParameter(std::uint8_t element, std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter) {
        std::lock_guard lock(m_mutex);
        m_parameters[element][parameter->itemDescription().key] = std::move(parameter);
    }
    void removeParameter(std::uint8_t element, const std::wstring& key) {
        std::lock_guard lock(m_mutex);
        m_parameters[element].erase(key);
    }
    // Waits for a status reply that arrives after the call.
    bool waitForStatus() { return m_link->waitForStatusReplies(1); }

    // ---- ICommandResponseClient: the driver's reply dispatch in short ----

    void processCommandResponse(std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) override {
        const std::wstring text = response->responseText();
        std::wstring code;
        bool failed = true;
        if (text.rfind(L"QST", 0) == 0) {
            const std::shared_ptr<TLX_62::IStatusResponse> status = m_signature.firmwareVersion > 1.08
                                                                        ? TLX_62::StatusResponse109::create(text)
                                                                        : TLX_62::StatusResponse::create(text);
            {
                std::lock_guard lock(m_mutex);
                m_status = status->getKinematicInstrumentStatus();
            }
            code = status->getCommandType();
            failed = false;
        } else if (text.size() >= 3 && text[0] == L'Q') {
            code = text.substr(1, 2);
            failed = false;
        }
        if (const auto client = response->commandClient())
            client->notify(code, failed);
    }
    void signalCommunicationsLoss() override {}

    // ---- IMultiTemperatureInfoProvider, IControlSource: the driver's answers ----

    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>&, std::uint8_t) const override {
        return ORVANTA_CMN::TemperatureCelsius;
    }
    std::wstring multiTempClassification() const override { return L"Test Temps"; }
    std::wstring multiTempDesignator() const override { return L"Test Temp"; }
    bool isRemote() const override { return true; }

    // ---- IInstrument and IKinematicInstrument ----

    void abort(std::uint8_t element, std::shared_ptr<ORVANTA_CMN::ICommandClient>) override {
        m_log.add(L"instrument abort " + std::to_wstring(element));
    }
    std::shared_ptr<ORVANTA_CMN::IErrorLogger>
    addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override {
        std::lock_guard lock(m_mutex);
        if (std::find(m_errorClients.begin(), m_errorClients.end(), client) == m_errorClients.end())
            m_errorClients.push_back(std::move(client));
        return m_logger;
    }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override {
        std::lock_guard lock(m_mutex);
        m_errorClients.erase(std::remove(m_errorClients.begin(), m_errorClients.end(), client), m_errorClients.end());
    }
    std::size_t errorClientCount() {
        std::lock_guard lock(m_mutex);
        return m_errorClients.size();
    }
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override { return m_signature; }
    bool isSimulated() const override { return m_simulated; }
    bool bathCoolersEnabled(std::uint8_t) const override { return m_coolers; }
    bool hasCoolers(std::uint8_t) const override { return m_coolers; }
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override {
        m_link->sendCommand(std::move(command));
    }
    void setBusyFlag(bool busy, std::uint8_t element) override {
        m_log.add(L"busy " + std::to_wstring(busy ? 1 : 0) + L" " + std::to_wstring(element));
    }
    std::int64_t statusQueryInterval() const override { return m_interval; }
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t element) const override {
        std::lock_guard lock(m_mutex);
        const auto parameters = m_parameters.find(element);
        if (parameters == m_parameters.end())
            return nullptr;
        const auto found = parameters->second.find(key);
        return found == parameters->second.end() ? nullptr : found->second;
    }
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription& method,
                                                              std::uint8_t element) const override {
        return m_methods ? m_methods(method, element) : nullptr;
    }

private:
    // Forwards replies while the instrument lives; the link may outlive it by a reply.
    class Receiver : public ORVANTA_CMN::ICommandResponseClient {
    public:
        void attach(ScriptedInstrument* instrument) {
            std::lock_guard lock(m_mutex);
            m_instrument = instrument;
        }
        void processCommandResponse(std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) override {
            std::lock_guard lock(m_mutex);
            if (m_instrument)
                m_instrument->processCommandResponse(std::move(response));
        }
        void signalCommunicationsLoss() override {}

    private:
        std::mutex m_mutex;
        ScriptedInstrument* m_instrument = nullptr;
    };

    ScriptedInstrument(EventLog& log, double firmwareVersion)
        : m_log(log), m_signature(protocoltest::makeSignature(L"0", firmwareVersion)),
          m_link(std::make_shared<ScriptedLink>(firmwareVersion, L"0")) {}

    EventLog& m_log;
    const ORVANTA_CMN::InstrumentSignature m_signature;
    const std::shared_ptr<ScriptedLink> m_link;
    const std::shared_ptr<Receiver> m_receiver = std::make_shared<Receiver>();
    const std::shared_ptr<RecordingErrorLogger> m_logger = std::make_shared<RecordingErrorLogger>();
    std::int64_t m_interval = 0;
    bool m_simulated = false;
    bool m_coolers = false;
    MethodSource m_methods;

    mutable std::mutex m_mutex;
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> m_status;
    std::map<std::uint8_t, ORVANTA_CMN::ConfigParameterMap> m_parameters;
    std::vector<std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>> m_errorClients;
};

// One bath's block of the "QPU" reply of firmware above 1.12 (60 bytes).
struct TubeRecord {
    std::array<float, 3> c{1.0f, 1.0f, 1.0f};
    std::array<float, 3> e{0.0f, 0.0f, 0.0f};
    std::uint16_t defaultMethod = 0;
    std::uint16_t tubeType = 1;
    std::uint16_t heaterDutyCycle = 0;
    std::wstring serialNumber = L"T-100";
    bool endOfTrayPause = true;
};

inline std::vector<std::uint8_t> tubeRecordBytes(const TubeRecord& tube) {
    std::vector<std::uint8_t> bytes(60, 0);
    const auto put = [&](std::size_t at, std::uint32_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            bytes.at(at + i) = std::uint8_t(value >> (8 * i));
    };
    const auto putFloat = [&](std::size_t at, float value) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        put(at, raw, 4);
    };
    for (std::size_t bulb = 0; bulb < 3; ++bulb) {
        putFloat(4 * bulb, tube.c[bulb]);
        putFloat(12 + 4 * bulb, tube.e[bulb]);
    }
    put(24, tube.defaultMethod, 2);
    put(26, tube.tubeType, 2);
    put(28, tube.heaterDutyCycle, 2);
    for (std::size_t i = 0; i < tube.serialNumber.size() && i < 12; ++i)
        put(32 + 2 * i, std::uint16_t(tube.serialNumber[i]), 2);
    bytes.at(58) = tube.endOfTrayPause ? 1 : 0;
    return bytes;
}

// The whole "QPU" reply of firmware above 1.12.
inline std::wstring tubeParamsReply(const TubeRecord& bath0, const TubeRecord& bath1) {
    return L"QPU" + protocoltest::hexOf(tubeRecordBytes(bath0)) + protocoltest::hexOf(tubeRecordBytes(bath1));
}

// The TLX62 driver whose actions do not pause between polls (the link polls at its own tiny period
// anyway) and whose busy-flag changes show in the event log ("busy 1 0" is busy true for bath 0).
class TestDriver : public TLX_62::TLX62 {
public:
    TestDriver(EventLog& log, const ORVANTA_CMN::InstrumentSignature& signature,
               std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
               std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger)
        : TLX62(signature, std::move(link), std::move(logger), nullptr), m_log(log) {}

    std::int64_t statusQueryInterval() const override { return 0; }
    void setBusyFlag(bool busy, std::uint8_t element) override {
        std::function<void(bool, std::uint8_t)> hook;
        {
            std::lock_guard lock(m_hookMutex);
            hook = m_busyHook;
        }
        if (hook)
            hook(busy, element);
        TLX62::setBusyFlag(busy, element);
        m_log.add(L"busy " + std::to_wstring(busy ? 1 : 0) + L" " + std::to_wstring(element));
    }
    // Called with each busy-flag change before it is made (a test may hold the caller there).
    void onBusyFlag(std::function<void(bool busy, std::uint8_t element)> hook) {
        std::lock_guard lock(m_hookMutex);
        m_busyHook = std::move(hook);
    }

private:
    EventLog& m_log;
    std::mutex m_hookMutex;
    std::function<void(bool, std::uint8_t)> m_busyHook;
};

// The real driver over a scripted link. The link answers "QPU" with the tube records (changed with
// setTubes) and polls the status from the start; ready waits for the first status and tube records.
class DriverRig {
public:
    explicit DriverRig(EventLog& log, double firmwareVersion = kFirmware116)
        : m_link(std::make_shared<ScriptedLink>(firmwareVersion, L"0")),
          m_driver(TLX60::TLX60Series::create<TestDriver>(log, protocoltest::makeSignature(L"0", firmwareVersion),
                                                          m_link, m_logger)) {
        setTubes(TubeRecord{}, TubeRecord{});
        m_link->pollStatus(true);
    }
    ~DriverRig() {
        m_driver.reset();
        m_link->disconnect();
    }

    ScriptedLink& link() { return *m_link; }
    TestDriver& driver() { return *m_driver; }
    std::shared_ptr<RecordingErrorLogger> logger() { return m_logger; }

    // The tube records the driver reads now and with every later "QPU".
    void setTubes(const TubeRecord& bath0, const TubeRecord& bath1) {
        const std::wstring reply = tubeParamsReply(bath0, bath1);
        m_link->queryReply(L"PU", reply);
        m_link->deliver(reply);
    }
    bool waitForStatus() { return m_link->waitForStatusReplies(1); }

private:
    const std::shared_ptr<RecordingErrorLogger> m_logger = std::make_shared<RecordingErrorLogger>();
    const std::shared_ptr<ScriptedLink> m_link;
    std::shared_ptr<TestDriver> m_driver;
};

} // namespace tlx60actiontest
