#pragma once

// The legacy tests' peer and services: a scripted instrument behind a simulated serial port, the
// services that record what the driver reports, and a status client that counts statuses.

#include "appcore/database/Sample.h"
#include "appcore/instruments/InstrStatusClient.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyFrame.h"
#include "platform/ui/tests/WindowRefresh.h"
#include "utilities/IClockSleeper.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace LX_41::test {

using namespace std::chrono_literals;

// Answers each request line with a status reply of the real instrument's layout (the TLX-41's unless
// another build's is given): ready, every bath's target at 40.00 °C, the acknowledgement byte the
// next one scripted for the command's code (0 when none), then the code letters of the last C command. Silent when told so. Standing in for the simulated instrument
// (a driver set up as simulated), it sends the 16-bit fields and the code letters low byte first,
// as that instrument does.
class ScriptedPeer : public HVXCMN::IPortSimulatedDevice {
public:
    enum class Layout { Real, Simulated };
    explicit ScriptedPeer(Layout layout = Layout::Real, const StatusLayout& status = kTlx41Status)
        : m_layout(layout), m_status(status) {}
    ~ScriptedPeer() override { stopReplying(); }
    void cleanUp() override {}
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        std::lock_guard lock(m_mutex);
        m_recipient = recipient;
    }
    void write(const std::string& bytes) override {
        std::string replies;
        HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
        HVXCMN::IClockSleeper* replier = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_partial += bytes;
            for (std::size_t end; (end = m_partial.find('\r')) != std::string::npos;) {
                const std::string line = m_partial.substr(0, end);
                m_partial.erase(0, end + 1);
                m_lines.push_back(line);
                if (!m_silent && line.compare(2, 3, m_unanswered) != 0) {
                    replies += statusFor(line);
                    ++m_replies;
                }
            }
            recipient = m_recipient;
            if (m_replyClock && !replies.empty()) {
                m_pending.push_back({m_replyClock->now() + m_replyTime, std::move(replies)});
                replies.clear();
                replier = m_replySleeper.get();
            }
        }
        m_changed.notify_all();
        if (replier)
            replier->wake();
        if (recipient && !replies.empty())
            recipient->write(replies);
    }

    // From now on each reply reaches the port `time` after its request, on the clock, from a thread of
    // the peer's own: the instrument's line and answer time. Exchanges the driver makes back to back
    // (a refused request sent again) then take instrument time, as over a real line, instead of none.
    void setReplyTime(std::shared_ptr<HVXCMN::IClock> clock, std::chrono::milliseconds time) {
        std::lock_guard lock(m_mutex);
        m_replyTime = time;
        if (m_replier.joinable())
            return;
        m_replyClock = std::move(clock);
        m_replySleeper = m_replyClock->makeSleeper(); // before the thread: the clock waits for it
        m_replier = std::thread([this] { deliverReplies(); });
    }
    // Ends the delivery of delayed replies (before the port closes); those still on their way are lost.
    void stopReplying() {
        if (!m_replier.joinable())
            return;
        m_replySleeper->stop();
        m_replier.join();
    }

    void script(const std::string& code, std::vector<std::uint8_t> acks) {
        std::lock_guard lock(m_mutex);
        m_acks[code].assign(acks.begin(), acks.end());
    }
    void setSilent(bool silent) {
        std::lock_guard lock(m_mutex);
        m_silent = silent;
    }
    bool isSilent() {
        std::lock_guard lock(m_mutex);
        return m_silent;
    }
    // Lines of this code ("CPT") are heard but never answered, while the polls still are: the
    // instrument ignores one command without its link going quiet. An empty code answers every line.
    void leaveUnanswered(std::string code) {
        std::lock_guard lock(m_mutex);
        m_unanswered = std::move(code);
    }
    // Status byte 10 of later replies (0x02 ready; 0x01 adds local mode).
    void setStatusFlags(std::uint8_t flags) {
        std::lock_guard lock(m_mutex);
        m_flags = flags;
    }
    // Changes each later reply's status bytes (before the simulated byte order), given the command's
    // code: for the bytes of another build that the peer does not script.
    void setShaper(std::function<void(const std::string& code, std::string& data)> shaper) {
        std::lock_guard lock(m_mutex);
        m_shaper = std::move(shaper);
    }
    // The counter bytes of later replies, the instrument's count of its status reports.
    void setInterruptCount(std::uint16_t count) {
        std::lock_guard lock(m_mutex);
        m_interruptCount = count;
    }
    std::size_t replies() {
        std::lock_guard lock(m_mutex);
        return m_replies;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::size_t count(const std::string& line) {
        std::lock_guard lock(m_mutex);
        return std::size_t(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool waitFor(const std::string& line, std::size_t times) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] {
            return std::size_t(std::count(m_lines.begin(), m_lines.end(), line)) >= times;
        });
    }

private:
    struct PendingReply {
        HVXCMN::IClock::TimePoint due;
        std::string text;
    };

    void deliverReplies() {
        for (;;) {
            std::string due;
            HVXCMN::IClock::TimePoint next = HVXCMN::IClock::kNever;
            HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
            {
                std::lock_guard lock(m_mutex);
                const auto now = m_replyClock->now();
                while (!m_pending.empty() && m_pending.front().due <= now) {
                    due += m_pending.front().text;
                    m_pending.pop_front();
                }
                if (!m_pending.empty())
                    next = m_pending.front().due;
                recipient = m_recipient;
            }
            if (!due.empty()) {
                if (recipient)
                    recipient->write(due);
                continue;
            }
            if (!m_replySleeper->sleepUntil(next))
                return;
        }
    }

    std::string statusFor(const std::string& line) {
        const std::string code = line.substr(2, 3);
        std::uint8_t ack = 0;
        if (code[0] == 'C') {
            m_lastCode = code.substr(1);
            auto& acks = m_acks[code];
            if (!acks.empty()) {
                ack = acks.front();
                acks.pop_front();
            }
        }
        const StatusLayout& at = m_status;
        std::string data(at.bytes, '\0');
        for (std::size_t target : at.targetTemperature)
            data[target] = 0x0F, data[target + 1] = char(0xA0);
        if (at.counter + 1 < at.bytes) // a build without a counter has none past its record
            data[at.counter] = char(m_interruptCount >> 8), data[at.counter + 1] = char(m_interruptCount & 0xFF);
        data[at.flags] = char(m_flags), data[at.acknowledgement] = char(ack);
        data[at.codeLetters] = m_lastCode[0], data[at.codeLetters + 1] = m_lastCode[1];
        if (m_shaper)
            m_shaper(code, data);
        if (m_layout == Layout::Simulated) {
            for (std::size_t pair = 0; pair < at.flags; pair += 2)
                std::swap(data[pair], data[pair + 1]);
            std::swap(data[at.codeLetters], data[at.codeLetters + 1]);
        }
        const std::wstring hex = HexEncode(data);
        return "-" + std::string(1, line[1]) + "QST" + std::string(hex.begin(), hex.end()) + "\r";
    }

    const Layout m_layout;
    const StatusLayout m_status;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::string m_partial;
    std::vector<std::string> m_lines;
    std::map<std::string, std::deque<std::uint8_t>> m_acks;
    std::string m_lastCode = "ST";
    std::function<void(const std::string&, std::string&)> m_shaper;
    bool m_silent = false;
    std::string m_unanswered;
    std::uint8_t m_flags = 0x02;
    std::uint16_t m_interruptCount = 0;
    std::size_t m_replies = 0;
    std::shared_ptr<HVXCMN::IClock> m_replyClock;
    std::chrono::milliseconds m_replyTime{0};
    std::unique_ptr<HVXCMN::IClockSleeper> m_replySleeper;
    std::deque<PendingReply> m_pending;
    std::thread m_replier;
};

// Records what the driver reports. Rows go to the core's sample archive, unless rowsWait: then each
// row is kept as the archive keeps it while the database refuses rows for now, waiting (held in
// memory only while inMemoryOnly) until storeWaiting. Each notice to the monitors is passed on to the
// window a test sets, which reads what a window would then show.
class RecordingServices : public IViscometerServices {
public:
    static constexpr const wchar_t* kWhyRowsWait = L"waits to be stored: the disk of the database is full";

    void storeSample(Sample& sample) override {
        if (!rowsWait) {
            IViscometerServices::storeSample(sample);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(sample.sampleGuid);
    }
    std::wstring whyResultWaits(const Guid& sample) override { return waits(sample) ? kWhyRowsWait : L""; }
    bool resultWaitsInMemoryOnly(const Guid& sample) override { return inMemoryOnly && waits(sample); }
    // The database takes rows again: every row waiting is stored.
    void storeWaiting() {
        std::lock_guard lock(m_mutex);
        m_waiting.clear();
    }
    std::size_t waitingRows() {
        std::lock_guard lock(m_mutex);
        return m_waiting.size();
    }
    void setWindow(std::function<void()> shown) {
        std::lock_guard lock(m_mutex);
        m_window = std::move(shown);
    }
    std::atomic<bool> rowsWait{false}, inMemoryOnly{false};

    void reportError(const ExceptionInfo& info) override {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(info);
        m_changed.notify_all();
    }
    std::wstring userName() override { return L"tester"; }
    // No settings stored; while readFails is set they cannot be read, as the archive says it.
    bool restoreSettings(const std::wstring& id, ViscometerInstrument&) override {
        if (readFails) {
            ExceptionInfo info;
            info.reason = L"Unable to load " + id + L".";
            throw ArchiveException(info);
        }
        return false;
    }
    std::atomic<bool> readFails{false};
    void storeSettings(const std::wstring& id, ViscometerInstrument& instrument) override {
        // Saved before the lock: saving takes the instrument's locks, and tests read these
        // services while they hold those.
        std::wstring text = instrument.saveTray();
        std::lock_guard lock(m_mutex);
        m_stored[id] = std::move(text);
    }
    void notifyMonitors() override {
        ++m_notifications;
        std::function<void()> window;
        {
            std::lock_guard lock(m_mutex);
            window = m_window;
        }
        if (window)
            window();
    }
    int notifications() const { return m_notifications.load(); }
    void tellUser(const std::wstring& text) override {
        std::lock_guard lock(m_mutex);
        m_told.push_back(text);
    }
    std::vector<std::wstring> told() {
        std::lock_guard lock(m_mutex);
        return m_told;
    }
    int userLevel() override { return level.load(); }
    void saveSettingsAs(ViscometerInstrument&) override {}
    int chooseSettings(ViscometerInstrument&) override { return chosen.load(); }
    long performCreation(UserInterfaceClient&) override { return 0; }

    bool waitForReports(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_reports.size() >= count; });
    }
    std::atomic<int> level{100};
    std::atomic<int> chosen{0}; // what the restore dialog answers
    std::atomic<bool> storesFail{false}; // a checked store answers that it failed
    bool storeSettingsChecked(const std::wstring& id, ViscometerInstrument& instrument) override {
        storeSettings(id, instrument);
        return !storesFail.load();
    }
    std::atomic<int> m_notifications{0};

    std::vector<ExceptionInfo> reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::map<std::wstring, std::wstring> stored() {
        std::lock_guard lock(m_mutex);
        return m_stored;
    }

private:
    bool waits(const Guid& sample) {
        std::lock_guard lock(m_mutex);
        return std::find(m_waiting.begin(), m_waiting.end(), sample) != m_waiting.end();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ExceptionInfo> m_reports;
    std::vector<std::wstring> m_told;
    std::map<std::wstring, std::wstring> m_stored;
    std::vector<Guid> m_waiting;
    std::function<void()> m_window;
};

class CountingStatusClient : public InstrStatusClient {
public:
    void statusChanged() override {
        std::lock_guard lock(m_mutex);
        ++count;
        m_changed.notify_all();
    }
    bool waitFor(std::size_t statuses) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return count >= int(statuses); });
    }
    std::atomic<int> count{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Makes the test's clock the process clock while it lives, so that the simulated ports made meanwhile
// pass texts on it: moving the clock then waits, as for every other thread of the clock, until a
// request has reached its instrument and the reply has been taken, however slowly the machine runs.
// A fixture declares it after its clock and before anything that opens a port.
class VirtualPorts {
public:
    explicit VirtualPorts(std::shared_ptr<HVXCMN::ManualClock> clock) { HVXCMN::setProcessClock(std::move(clock)); }
    ~VirtualPorts() { HVXCMN::setProcessClock(nullptr); }
    VirtualPorts(const VirtualPorts&) = delete;
    VirtualPorts& operator=(const VirtualPorts&) = delete;
};

// Moves virtual time on by `span`, from one event to the next (steps of at most 100 ms). The simulated
// ports must be on this clock (VirtualPorts): then a request or a reply on its way holds time still
// until it has arrived, and a silent instrument holds nothing. Stops as soon as `done` holds; answers
// whether it held (true when there is no condition).
inline bool RunVirtualTime(HVXCMN::ManualClock& clock, std::chrono::milliseconds span,
                           const std::function<bool()>& done = {}) {
    if (HVXCMN::processClock().get() != &clock)
        throw std::logic_error("RunVirtualTime: the simulated ports do not run on the test's clock");
    const auto end = clock.now() + span;
    for (;;) {
        clock.settle(); // what this instant brings happens before `done` is asked
        if (done && done())
            return true;
        if (clock.now() >= end)
            return !done;
        clock.advanceToNextEvent(std::min(end, clock.now() + 100ms));
    }
}

// RunVirtualTime for what a window shows: a window looks at the instrument on a timer of real time,
// so when `span` of virtual time has passed without it, the clock stands still at the span's end and
// the window has its refresh deadline of real time to show what the instrument set within the span.
inline bool RunVirtualTimeUntilShown(HVXCMN::ManualClock& clock, std::chrono::milliseconds span,
                                     const std::function<bool()>& shown) {
    if (RunVirtualTime(clock, span, shown))
        return true;
    return platform::ui::test::shownBeforeRefreshDeadline(shown, [&] {
        clock.settle();
        std::this_thread::sleep_for(1ms);
    });
}

// Runs `work` on this thread (a window's command that waits on the instrument's time, such as OK)
// while virtual time runs on another thread until the work has returned. The time has no span of its
// own: on a busy machine that span could run out before this thread had even begun to wait, and the
// work would then wait for ever.
inline void RunWithVirtualTime(HVXCMN::ManualClock& clock, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread time([&] {
        while (!RunVirtualTime(clock, std::chrono::minutes(10), [&] { return done.load(); })) {
        }
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& time;
        ~Join() {
            done = true;
            time.join();
        }
    } join{done, time};
    work();
}

// Lets the port's queued output reach its device in virtual time, then closes the port; false when
// it still had watchers or output. The port manager keeps a port whose output waits, and that port
// sleeps on the clock it was made with, which no one moves once its test is over: a later test
// opening a port of that name would get it, and a search there counts its waiting output as an
// instrument already on the port.
inline bool ClosePortWhenSent(HVXCMN::ManualClock& clock, const std::wstring& port) {
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    const bool idle = RunVirtualTime(clock, std::chrono::seconds(60), [&] { return ports.getWatcherCount(port) == 0; });
    ports.closePort(port);
    return idle;
}

// True at the first call and then once every `period` of the clock's time: a check that costs far
// more than a step of RunVirtualTime (a query of samples.mdb) is made every few seconds of instrument
// time, not at each of its steps.
class VirtualInterval {
public:
    VirtualInterval(const HVXCMN::ManualClock& clock, std::chrono::milliseconds period)
        : m_clock(clock), m_period(period) {}
    bool due() {
        const auto now = m_clock.now();
        if (m_looked && now < m_next)
            return false;
        m_looked = true;
        m_next = now + m_period;
        return true;
    }

private:
    const HVXCMN::ManualClock& m_clock;
    const std::chrono::milliseconds m_period;
    bool m_looked = false;
    HVXCMN::IClock::TimePoint m_next{};
};

// A TLX-41 at address 3 with firmware 1.01 (no energy-saver command joins the requests counted)
// behind a simulated serial port, the scripted peer as its device.
inline ViscometerSetup ScriptedSetup(const std::wstring& port, std::shared_ptr<HVXCMN::IPortSimulatedDevice> peer,
                                     std::shared_ptr<IViscometerServices> services,
                                     std::shared_ptr<HVXCMN::IClock> clock) {
    ViscometerSetup setup;
    setup.portName = port;
    setup.address = L'3';
    setup.modelReply = L"3QMTLX41DH01.01SN77";
    setup.portType = HVXCMN::HVXPortSimulatedSerial;
    setup.device = std::move(peer);
    setup.services = std::move(services);
    setup.clock = std::move(clock);
    return setup;
}

// An instrument at address 1 behind a simulated serial port, a simulator of its build as the device.
inline ViscometerSetup SimulatedSetup(const std::wstring& port, std::shared_ptr<HVXCMN::IPortSimulatedDevice> device,
                                      std::shared_ptr<IViscometerServices> services,
                                      std::shared_ptr<HVXCMN::IClock> clock) {
    ViscometerSetup setup;
    setup.portName = port;
    setup.address = L'1';
    setup.simulated = true;
    setup.portType = HVXCMN::HVXPortSimulatedSerial;
    setup.device = std::move(device);
    setup.services = std::move(services);
    setup.clock = std::move(clock);
    return setup;
}

} // namespace LX_41::test
