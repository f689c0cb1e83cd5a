#pragma once

// Shared pieces of the action tests: an instrument driven over the virtual link, whose simulated
// firmware answers each command at once unless told to hold it or to report an error first; actions
// scripted as lists of command codes; and watchers that write every call into one ordered log that
// tests wait on with deadlines.

#include "framework/CommonInstrumentAction.h"
#include "framework/ConfigParameterMap.h"
#include "framework/ErrorInfo.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/IActionWatcher.h"
#include "framework/ICommandClient.h"
#include "framework/ICommandResponse.h"
#include "framework/ICommandResponseClient.h"
#include "framework/IConfigurable.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrument.h"
#include "framework/IInstrumentCommand.h"
#include "framework/IInstrumentErrorClient.h"
#include "framework/IInstrumentStatusClient.h"
#include "framework/VirtualCommunicationsInterface.h"
#include "hvxports/IPortWatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Inside the library's namespace only to use its names unqualified.
namespace ORVANTA_CMN::actiontest {

// Long enough for a loaded sanitizer build, short enough that a lost event fails the test quickly.
constexpr std::chrono::seconds kEventDeadline{10};

// Everything the watchers, the actions and the instrument report, in the order it happened.
class EventLog {
public:
    void add(const std::wstring& event) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }

    // Waits until the event has been logged count times.
    bool waitFor(const std::wstring& event, std::size_t count = 1) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventDeadline, [&] {
            return std::size_t(std::count(m_events.begin(), m_events.end(), event)) >= count;
        });
    }

    std::size_t count(const std::wstring& event) {
        std::lock_guard lock(m_mutex);
        return std::size_t(std::count(m_events.begin(), m_events.end(), event));
    }

    std::vector<std::wstring> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // The events that start with the prefix, in order.
    std::vector<std::wstring> eventsStartingWith(const std::wstring& prefix) {
        std::vector<std::wstring> matching;
        for (const std::wstring& event : events()) {
            if (event.rfind(prefix, 0) == 0)
                matching.push_back(event);
        }
        return matching;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_events;
};

class LoggingThreadWatcher : public IActionThreadWatcher {
public:
    explicit LoggingThreadWatcher(EventLog& log) : m_log(log) {}
    void onPauseThread(std::uint8_t index) override { m_log.add(L"pause " + std::to_wstring(index)); }
    void onPreAction(std::uint8_t index) override { m_log.add(L"pre " + std::to_wstring(index)); }
    void onPostAction(std::uint8_t index) override { m_log.add(L"post " + std::to_wstring(index)); }
    void onResumeThread(std::uint8_t index) override { m_log.add(L"resume " + std::to_wstring(index)); }
    void onThreadBegin() override { m_log.add(L"thread begin"); }
    void onThreadFinish() override { m_log.add(L"thread finish"); }

private:
    EventLog& m_log;
};

class LoggingActionWatcher : public IActionWatcher {
public:
    explicit LoggingActionWatcher(EventLog& log) : m_log(log) {}
    void onActionBegin(const std::wstring& context) override { m_log.add(L"begin " + context); }
    void onActionFinish(const std::wstring& context) override { m_log.add(L"finish " + context); }
    void onActionStatus(const std::wstring& context, const std::wstring& status) override {
        m_log.add(L"status " + context + L" " + status);
    }

private:
    EventLog& m_log;
};

class RecordingErrorLogger : public IErrorLogger {
public:
    void logError(std::shared_ptr<ErrorInfo> error) override {
        std::lock_guard lock(m_mutex);
        m_errors.push_back(error);
    }

    std::vector<std::shared_ptr<ErrorInfo>> errors() {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<ErrorInfo>> m_errors;
};

// A command "/0<code>\r" whose reply goes to the given client. Codes have three characters, which
// the firmware echoes at the start of its reply. A code beginning with "!" cannot make its line, as a
// command with a value out of range: its user message is "The value of <code> is out of range.".
class CodeCommand : public IInstrumentCommand {
public:
    CodeCommand(std::wstring code, std::shared_ptr<ICommandClient> client)
        : m_code(std::move(code)), m_client(std::move(client)) {}

    std::wstring commandText() override {
        if (!m_code.empty() && m_code.front() == L'!')
            BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("CodeCommand : value out of range.")
                                  << HVXCMN::tagUserMessage(L"The value of " + m_code + L" is out of range."));
        return L"/0" + m_code + L"\r";
    }
    const std::wstring& commandType() override { return m_code; }
    std::shared_ptr<ICommandClient> commandClient() override {
        std::lock_guard lock(m_mutex);
        return m_client;
    }
    unsigned expectedReplyLength() override { return 10; }
    void setCommandClient(std::shared_ptr<ICommandClient> client) override {
        std::lock_guard lock(m_mutex);
        m_client = std::move(client);
    }
    void applyContext(const std::wstring& context) override {
        std::lock_guard lock(m_mutex);
        m_context = context;
    }
    // Long, so that a held command waits for its release instead of timing out.
    unsigned responseTimeout() override { return 60000; }

    std::wstring appliedContext() {
        std::lock_guard lock(m_mutex);
        return m_context;
    }

private:
    const std::wstring m_code;
    std::mutex m_mutex;
    std::shared_ptr<ICommandClient> m_client;
    std::wstring m_context;
};

class TestInstrument;

// The firmware behind the virtual link. Each command is answered at once with its code and "00",
// except that the first command of a code given to holdFirst waits for release (or an abort of the
// instrument), and the first command of a code given to failFirst makes the instrument report an error
// of that level before the answer.
class SimulatedFirmware : public HVXCMN::IPortWatcher {
public:
    SimulatedFirmware(EventLog& log, TestInstrument& instrument) : m_log(log), m_instrument(instrument) {}

    void attach(ICommunicationsInterface& link) { m_input = link.portWatcher(); }

    void holdFirst(const std::wstring& code) {
        std::lock_guard lock(m_mutex);
        m_holdFirst.insert(code);
    }

    void failFirst(const std::wstring& code, HVXCMN::HVXExceptionLevel level) {
        std::lock_guard lock(m_mutex);
        m_failFirst[code] = level;
    }

    // On the link's output thread.
    void onNewInput(const std::wstring& input) override;

    // Answers every held command now, on the calling thread.
    void release() {
        std::vector<std::wstring> held;
        {
            std::lock_guard lock(m_mutex);
            held.swap(m_held);
        }
        for (const std::wstring& code : held)
            answer(code);
    }

private:
    void answer(const std::wstring& code) { m_input->onNewInput(L"-0" + code + L"00\r"); }

    EventLog& m_log;
    TestInstrument& m_instrument;
    HVXCMN::IPortWatcher* m_input = nullptr;
    std::mutex m_mutex;
    std::set<std::wstring> m_holdFirst;
    std::map<std::wstring, HVXCMN::HVXExceptionLevel> m_failFirst;
    std::vector<std::wstring> m_held;
};

// An instrument at address 0 whose commands travel over a virtual link to SimulatedFirmware. It
// reports firmware errors to its registered error clients, answers aborts by releasing held
// commands, and hands out copies of its configuration parameters.
class TestInstrument : public IInstrument {
public:
    explicit TestInstrument(EventLog& log) : m_log(log), m_firmware(log, *this) {
        m_signature.address = InstrumentAddress0;
        m_signature.addressText = L"0";
        m_signature.identificationText = L"TLX62 unit 7";
        m_link = VirtualCommunicationsInterface::create(nullptr, m_signature, 170, nullptr);
        m_firmware.attach(*m_link);
        m_link->setSimulatorInput(&m_firmware);
        m_link->setStatusQuery(nullptr, 500);
        m_link->setResponseClient(std::make_shared<ResponseClient>());
        m_link->allowCommunications();
    }

    ~TestInstrument() override {
        m_link->setSimulatorInput(nullptr);
        m_link->disconnect();
    }

    SimulatedFirmware& firmware() { return m_firmware; }
    std::shared_ptr<RecordingErrorLogger> logger() { return m_logger; }
    void setStatusQueryInterval(std::int64_t interval) { m_interval = interval; }
    std::vector<std::shared_ptr<IConfigParameter>>& parameters() { return m_parameters; }

    std::size_t errorClientCount() {
        std::lock_guard lock(m_mutex);
        return m_errorClients.size();
    }

    // Tells every registered error client, as the driver does for a firmware error report.
    void reportError(const std::wstring& text, HVXCMN::HVXExceptionLevel level) {
        std::vector<std::shared_ptr<IInstrumentErrorClient>> clients;
        {
            std::lock_guard lock(m_mutex);
            clients = m_errorClients;
        }
        for (const auto& client : clients)
            client->processError(text, level, false);
    }

    // IConfigurable: the instrument's own parameters; only copies are used by the tests.
    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ItemDescription>&, const std::wstring&, UserAccessLevel,
                          std::uint8_t) const override {}
    std::shared_ptr<IConfigParameter> getConfigParameter(const std::wstring& key, std::uint8_t) const override {
        for (const auto& parameter : m_parameters) {
            if (parameter->itemDescription().key == key)
                return parameter;
        }
        return nullptr;
    }
    void copyConfigParameters(std::vector<std::shared_ptr<IConfigParameter>>& out, const std::wstring& classification,
                              std::uint8_t, UserAccessLevel level) const override;

    void abort(std::uint8_t element, std::shared_ptr<ICommandClient>) override {
        m_log.add(L"instrument abort " + std::to_wstring(element));
        // The firmware stops the operation and answers what it was holding.
        if (m_releaseOnAbort)
            m_firmware.release();
    }
    // Off: a held command stays unanswered after an abort until the test releases it.
    void setReleaseOnAbort(bool release) { m_releaseOnAbort = release; }
    std::shared_ptr<IErrorLogger> addErrorClient(std::shared_ptr<IInstrumentErrorClient> client) override {
        std::lock_guard lock(m_mutex);
        if (std::find(m_errorClients.begin(), m_errorClients.end(), client) == m_errorClients.end())
            m_errorClients.push_back(client);
        return m_logger;
    }
    void addStatusClient(std::shared_ptr<IInstrumentStatusClient> client) override {
        ++m_statusClientsAdded;
        std::lock_guard lock(m_mutex);
        m_statusClients.push_back(client);
        m_everSeenStatusClients.push_back(std::move(client));
    }
    bool busy(std::uint8_t) const override { return false; }
    void cleanUp() override {}
    InstrumentSignature instrumentSignature() const override { return m_signature; }
    std::wstring instrumentType() const override { return L"TLX62"; }
    bool isSimulated() const override { return true; }
    void removeErrorClient(std::shared_ptr<IInstrumentErrorClient> client) override {
        std::lock_guard lock(m_mutex);
        m_errorClients.erase(std::remove(m_errorClients.begin(), m_errorClients.end(), client), m_errorClients.end());
    }
    void removeStatusClient(std::shared_ptr<IInstrumentStatusClient> client) override {
        ++m_statusClientsRemoved;
        std::lock_guard lock(m_mutex);
        m_statusClients.erase(std::remove(m_statusClients.begin(), m_statusClients.end(), client), m_statusClients.end());
    }
    int statusClientsAdded() const { return m_statusClientsAdded; }
    int statusClientsRemoved() const { return m_statusClientsRemoved; }
    // Tells the registered status clients, or with everSeen also those removed since, as a driver
    // does for each status it takes in.
    void refreshStatusClients(bool everSeen = false) {
        std::vector<std::shared_ptr<IInstrumentStatusClient>> clients;
        {
            std::lock_guard lock(m_mutex);
            clients = everSeen ? m_everSeenStatusClients : m_statusClients;
        }
        for (const auto& client : clients)
            client->refreshStatus();
    }
    void sendCommand(std::shared_ptr<IInstrumentCommand> command) override { m_link->sendCommand(command); }
    void setBusyFlag(bool, std::uint8_t) override {}
    std::int64_t statusQueryInterval() const override { return m_interval; }
    std::wstring userID() const override { return L"Bath A"; }

private:
    // The driver's side of the link: each reply goes to its command's client, flagged when empty; a
    // refusal is passed on as it is.
    class ResponseClient : public ICommandResponseClient {
    public:
        void processCommandResponse(std::shared_ptr<ICommandResponse> response) override {
            const auto client = response->commandClient();
            if (client && response->refusal()) {
                client->refused(response->refusal());
                return;
            }
            if (client) {
                const std::wstring text = response->responseText();
                client->notify(text, text.empty());
            }
        }
        void signalCommunicationsLoss() override {}
    };

    EventLog& m_log;
    InstrumentSignature m_signature;
    SimulatedFirmware m_firmware;
    std::shared_ptr<ICommunicationsInterface> m_link;
    std::int64_t m_interval = 0;
    std::atomic<bool> m_releaseOnAbort{true};
    std::shared_ptr<RecordingErrorLogger> m_logger = std::make_shared<RecordingErrorLogger>();
    std::mutex m_mutex;
    std::vector<std::shared_ptr<IInstrumentErrorClient>> m_errorClients;
    std::vector<std::shared_ptr<IInstrumentStatusClient>> m_statusClients;
    std::vector<std::shared_ptr<IInstrumentStatusClient>> m_everSeenStatusClients;
    std::atomic<int> m_statusClientsAdded{0};
    std::atomic<int> m_statusClientsRemoved{0};
    std::vector<std::shared_ptr<IConfigParameter>> m_parameters;
};

inline void SimulatedFirmware::onNewInput(const std::wstring& input) {
    // "/0<code>\r"
    const std::wstring code = input.substr(2, input.size() - 3);
    bool hold = false;
    bool fail = false;
    HVXCMN::HVXExceptionLevel level = HVXCMN::HVXLevel0;
    {
        std::lock_guard lock(m_mutex);
        hold = m_holdFirst.erase(code) > 0;
        if (hold)
            m_held.push_back(code);
        const auto failing = m_failFirst.find(code);
        if (failing != m_failFirst.end()) {
            fail = true;
            level = failing->second;
            m_failFirst.erase(failing);
        }
    }
    // Logged once a held command is kept, so that a test that saw it arrive may release it.
    m_log.add(L"firmware " + code);
    if (fail)
        m_instrument.reportError(L"Bath temperature out of range", level);
    if (!hold)
        answer(code);
}

// A command action scripted as a list of command codes. It logs "run <name>" when it loads its
// commands and "reply <name> <text>" for each reply, and reports the code of the command it waits for
// as its operation status.
class ScriptedAction : public CommonInstrumentAction {
public:
    ScriptedAction(std::wstring name, std::vector<std::wstring> codes, TestInstrument& instrument, EventLog& log,
                   bool rerunAfterSignalPause = true)
        : CommonInstrumentAction(describe(name), instrument), m_name(std::move(name)), m_codes(std::move(codes)),
          m_log(log), m_rerun(rerunAfterSignalPause) {}

    bool mustConfigure() const override { return false; }
    void refresh() override {}
    bool rerunAfterSignalPause() const override { return m_rerun; }

    // The instrument stays busy for this many polls after each reply.
    void setBusyPolls(int polls) { m_busyPollsPerCommand = polls; }

    std::vector<std::shared_ptr<CodeCommand>> commands() { return m_commands; }

    using CommonCommandAction::ElementIndex;
    using CommonCommandAction::ParseContext;
    using CommonCommandAction::ReportError;
    using CommonCommandAction::SampleIndex;
    using CommonCommandAction::SetErrorLogger;
    using CommonCommandAction::CommandClientFromThis;
    using CommonCommandAction::ErrorClientFromThis;
    using CommonCommandAction::CheckForAbort;
    using CommonCommandAction::ValidElementIndex;
    using CommonCommandAction::ValidSampleIndex;

protected:
    void CheckCommandResponseValidity(const std::wstring& replyText, bool) override {
        m_log.add(L"reply " + m_name + L" " + replyText);
        m_busyPolls = m_busyPollsPerCommand;
    }
    std::wstring CurrentOperationStatus() override { return CurrentCommandType(); }
    bool WaitForOperationFinish() override {
        if (m_busyPolls.load() <= 0)
            return false;
        --m_busyPolls;
        return true;
    }
    void LoadCommandVector() override {
        m_log.add(L"run " + m_name);
        m_commands.clear();
        CommandVector().clear();
        for (const std::wstring& code : m_codes) {
            auto command = std::make_shared<CodeCommand>(code, CommandClientFromThis());
            m_commands.push_back(command);
            CommandVector().push_back(command);
        }
    }

private:
    static ActionDescription describe(const std::wstring& name) {
        ActionDescription description;
        description.name = name;
        description.displayName = name;
        description.actionType = ActionDescription::kServiceType;
        return description;
    }

    const std::wstring m_name;
    const std::vector<std::wstring> m_codes;
    EventLog& m_log;
    const bool m_rerun;
    std::vector<std::shared_ptr<CodeCommand>> m_commands;
    int m_busyPollsPerCommand = 0;
    // Read and written on the action thread and in the reply handler, which runs before the wait ends.
    std::atomic<int> m_busyPolls{0};
};

inline void TestInstrument::copyConfigParameters(std::vector<std::shared_ptr<IConfigParameter>>& out,
                                                 const std::wstring& classification, std::uint8_t,
                                                 UserAccessLevel level) const {
    for (const auto& parameter : m_parameters) {
        const auto& description = parameter->itemDescription();
        if ((classification.empty() || description.classification == classification) &&
            parameter->userAccessLevel() <= level)
            out.push_back(CopyWStringItem(parameter));
    }
}

} // namespace ORVANTA_CMN::actiontest
