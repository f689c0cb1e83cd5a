// An instrument module for the tests that end the built program with a signal. By default it has
// one group with one instrument whose tray 0 runs from the start until it is aborted; its CleanUp
// leaves a file in the data folder, and "tray-running" in the data folder tells the test that the
// run has begun. With ORVANTA_SESSION_STORES set, the running tray stores samples on request
// (storeOnRequest). With ORVANTA_SESSION_SEARCH_HOLDS set, the module's search goes on until it is
// asked to stop, so the session ends before the program has taken the group over.
//
// With ORVANTA_SESSION_FAMILY_GROUP naming a group's port ("sLX41"), the module has no group of its
// own: it runs tray 1 of that family group, as the family's own module made it, once the group's
// first instrument is ready. Its positions take the family's measurement (kFamilyMeasurement) with
// sample IDs; "tray-running" comes once the first sample has started, so the tray is measuring. A
// TLX62's trays belong to its group window's tray view: the module makes and starts one as the view
// does, with base oils tests, and "tray-running" comes once its thread has begun.
//
// With ORVANTA_SESSION_CUT=wash as well, "tray-washing" comes once the tray's run is at the wash after
// its first sample (as the instrument's TrayRunDetails tell it), looked at as the run's own watchers
// are called, the clock standing still from each call until the look is done; the module stops the
// program's manual clock first, so that the wash is still under way when the test ends the program,
// and "washing-sample" names the sample whose wash it is ("1 (SESSION-1)"). With
// ORVANTA_SESSION_END_BY=exit (Main > Exit) or =close (the main window's close box), the file
// "end-now" in the data folder ends the program that way, the question about its running trays
// answered OK (and written to "asked"). With ORVANTA_SESSION_MARKS set, the module runs no tray: once
// the group's instrument is there, "tube-mark" tells what its tray 1's status shows of an unwashed
// tube ("Tube not washed: <sample>", or "washed").

#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/instruments/Action.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/SearchStop.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "forwarders/EntryPointForwarders.h"
#include "framework/IAction.h"
#include "framework/IActionThreadWatcher.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestActionTray.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/tray/TrayAvailabilityRules.h"
#include "platform/system/Export.h"
#include "platform/system/Paths.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/GuiTask.h"
#include "platform/ui/ModalHook.h"
#include "viscocommon/ExceptionInfo.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TestActionTray.h"
#include "utilities/IClockSleeper.h"
#include "utilities/ProcessClock.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/InvalidException.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

void touch(const char* name) {
    std::ofstream(platform::paths::dataFolder() / name) << "1\n";
}

// With ORVANTA_SESSION_STORES set, the running tray stores a sample "Stored <n>" for each file
// "store-<n>" that appears in the data folder, and says on standard error what the archive made of
// it ("stored <n>: waiting, on disk"), where a test reads it whatever the data folder's disk holds.
// Until wake becomes readable (the abort).
void storeOnRequest(int wake) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, platform::paths::dataFolder().c_str(), IN_CREATE) < 0)
        return;
    touch("tray-running");
    for (;;) {
        pollfd events[] = {{watch, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(events, 2, -1) < 0 && errno != EINTR)
            break;
        if (events[1].revents)
            break;
        alignas(inotify_event) char buffer[4096];
        const ssize_t size = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            const std::string name = event->len ? event->name : "";
            if (!name.starts_with("store-"))
                continue;
            const std::string number = name.substr(6);
            Sample sample;
            sample.description = L"Stored " + std::wstring(number.begin(), number.end());
            sample.averageViscosity = 3.001;
            std::string answer;
            try {
                const int stored = GetSampleArchive()->storeSample(&sample);
                answer = std::string(stored == SampleArchive::kWaiting ? "waiting" : "stored") + ", " +
                         (GetSampleArchive()->waitsInMemoryOnly(sample.sampleGuid) ? "in memory only" : "on disk");
            } catch (const CViscoException&) {
                answer = "refused";
            }
            std::fprintf(stderr, "stored %s: %s\n", number.c_str(), answer.c_str());
            std::fflush(stderr);
        }
    }
    ::close(watch);
}

class SessionInstrument : public ViscometerInstrument {
public:
    SessionInstrument() {
        // Its end stores nothing of its own: the record of the abort is the program's.
        m_run = std::thread([this] {
            if (std::getenv("ORVANTA_SESSION_STORES") && m_wake >= 0) {
                storeOnRequest(m_wake);
                return;
            }
            touch("tray-running");
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_aborted; });
        });
    }
    ~SessionInstrument() override {
        abortTray(0);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    // Returns once the run has ended.
    void abortTray(int) override {
        {
            std::lock_guard lock(m_mutex);
            m_aborted = true;
        }
        m_changed.notify_all();
        const std::uint64_t one = 1;
        if (m_wake >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        }
        if (m_run.joinable())
            m_run.join();
    }
    bool trayAvailableToAbort(int tray) override {
        std::lock_guard lock(m_mutex);
        return tray == 0 && !m_aborted;
    }
    int getTrayCount() override { return 1; }
    std::wstring getType() override { return L"TLX62"; }
    std::wstring getDisplayName() override { return L"TLX-1"; }
    std::wstring getName() override { return {}; }

    void executeTray(int, TrayWatcher*) override {}
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int) override { return nullptr; }
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int) override { return nullptr; }
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int) override { return nullptr; }
    std::wstring getTrayName(int) override { return L"1"; }
    std::wstring getSettingsName() override { return {}; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring) override {}
    void setSettingsName(std::wstring) override {}
    int connect() override { return 0; }
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int) override { return false; }
    bool trayAvailableToRun(int) override { return false; }
    void washTray(int, TrayWatcher*) override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_aborted = false;
    int m_wake = ::eventfd(0, EFD_CLOEXEC); // readable once aborted
    std::thread m_run;
};

class SessionGroup : public ViscometerGroup {
public:
    SessionInstrument m_instrument;

    ViscometerInstrument* getInstrumentForTray(int tray) override { return tray == 0 ? &m_instrument : nullptr; }
    int getMaxTrayCount() override { return 1; }
    int getMaxViscometerCount() override { return 1; }
    int getViscometerCount() override { return 1; }
    ViscometerInstrument* getViscometerInstrument(int position) override {
        if (position != 0)
            throw InvalidException();
        return &m_instrument;
    }
    std::wstring getPort() override { return L"COM1"; }
    std::wstring getType() override { return L"TLX62"; }
    bool usesTrays() override { return true; }

    void abortTrays() override {}
    void executeTrays(TrayWatcher*) override {}
    CChildFrame* getFrame() override { return nullptr; }
    std::wstring getHelpName() override { return {}; }
    bool hide() override { return true; }
    void pauseTrays() override {}
    void searchForInstruments() override {}
    void restoreConfiguration() override {}
    void resumeTrays() override {}
    void saveConfiguration() override {}
    void washTrays(TrayWatcher*) override {}
    bool trayAvailableToAbort() override { return false; }
    bool trayAvailableToPause() override { return false; }
    bool trayAvailableToResume() override { return false; }
    bool trayAvailableToRun() override { return false; }
    bool view(int, bool) override { return true; }
};

// The measurement of an unknown sample, by the name the TLX-41 family and the MiniLX give it.
constexpr wchar_t kFamilyMeasurement[] = L"Measure Viscosity Action";
constexpr int kFamilySamples = 3;
// How often the family's instrument is looked at until its tray may run.
constexpr int kReadyLookMs = 200;

// Stops the program's manual clock (ORVANTA_MANUAL_CLOCK). held is the sleeper that keeps the clock
// from moving until then: stopped once the stop is sent, so that the clock's pump, which waits for it
// to rest, ends its step and sees the stop.
void stopManualClock(HVXCMN::IClockSleeper& held) {
    const char* path = std::getenv("ORVANTA_MANUAL_CLOCK");
    const int fd = path ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path)
        std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    constexpr char kStop[] = "stop\n";
    const bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::write(fd, kStop, sizeof kStop - 1) == ssize_t(sizeof kStop - 1);
    held.stop();
    if (sent) {
        char answer = 0;
        while (::read(fd, &answer, 1) == 1 && answer != '\n') {
        }
    }
    if (fd >= 0)
        ::close(fd);
}

bool washIsCut() {
    const char* cut = std::getenv("ORVANTA_SESSION_CUT");
    return cut && std::string(cut) == "wash";
}

// With ORVANTA_SESSION_CUT=wash, stops the clock and touches "tray-washing" once an abort of the
// instrument's tray 1 would cut off the wash after a sample. Each call of the run's watchers asks
// for a look, which a thread of its own takes: the watchers are called with locks of the run held
// that the look takes too. The look's thread sleeps on the program's clock, and an ask wakes it, so
// that the clock, which moves only while every one of its threads rests, stands still from the ask
// until the look is done: the wash the look sees is the wash of the sample whose run asked, however
// long the thread waits for a processor, never a later one that the clock running freely brought.
class WashLook {
public:
    WashLook() {
        if (!washIsCut())
            return;
        m_sleeper = HVXCMN::processClock()->makeSleeper();
        m_thread = std::thread([this] { lookWhenAsked(); });
    }
    ~WashLook() {
        if (!m_thread.joinable())
            return;
        m_sleeper->stop();
        m_thread.join();
    }
    void follow(ViscometerInstrument* instrument) {
        std::lock_guard lock(m_mutex);
        m_instrument = instrument;
    }
    void ask() {
        if (m_sleeper)
            m_sleeper->wake();
    }

private:
    void lookWhenAsked() {
        while (m_sleeper->sleepUntil(HVXCMN::IClock::kNever)) {
            TrayRunDetails* details = nullptr;
            {
                std::lock_guard lock(m_mutex);
                details = dynamic_cast<TrayRunDetails*>(m_instrument);
            }
            ExceptionInfo record;
            TrayRunCut cut;
            if (details)
                details->describeTrayRun(0, record, cut);
            if (cut.kind == TrayRunCut::Kind::wash) {
                // Before the wash can go on: the end the test brings cuts it off.
                stopManualClock(*m_sleeper);
                std::ofstream(platform::paths::dataFolder() / "washing-sample")
                    << QString::fromStdWString(APPCORE::recordedSampleName(record.sample, record.sampleID))
                           .toStdString()
                    << "\n";
                touch("tray-washing");
                return;
            }
        }
    }

    std::mutex m_mutex;
    ViscometerInstrument* m_instrument = nullptr;
    std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
    std::thread m_thread;
};

class FamilyTrayWatcher : public TrayWatcher {
public:
    explicit FamilyTrayWatcher(WashLook& wash) : m_wash(wash) {}

    void trayStarted(int) override {}
    void trayFinished(int) override {}
    void sampleFinished(int, int) override { m_wash.ask(); }
    void sampleStarted(int, int sample) override {
        if (sample == 0)
            touch("tray-running");
        m_wash.ask();
    }
    void sampleStatus(int, int, std::wstring) override { m_wash.ask(); }
    void sampleUpdated(int, int) override { m_wash.ask(); }

private:
    WashLook& m_wash;
};

// The TLX62 tray view's tests tell their progress here.
class TrayViewProgress : public ORVANTA_CMN::IActionWatcher {
public:
    explicit TrayViewProgress(WashLook& wash) : m_wash(wash) {}

    void onActionBegin(const std::wstring&) override { m_wash.ask(); }
    void onActionFinish(const std::wstring&) override { m_wash.ask(); }
    void onActionStatus(const std::wstring&, const std::wstring&) override { m_wash.ask(); }

private:
    WashLook& m_wash;
};

class TrayViewStart : public ORVANTA_CMN::IActionThreadWatcher {
public:
    void onPauseThread(std::uint8_t) override {}
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override { touch("tray-running"); }
    void onThreadFinish() override {}
};

// The instrument's own tray text with tray 1's first positions given measurements: what a user's
// filled tray holds, in the family's own words.
std::wstring filledTray(ViscometerInstrument& instrument) {
    std::vector<std::wstring> lines;
    const std::wstring text = instrument.saveTray();
    for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::size_t position = 0;
    while (position < lines.size() && lines[position] != L"Tray 0")
        ++position;
    for (int sample = 0; sample < kFamilySamples; ++sample) {
        const std::size_t name = position + 1 + 2 * std::size_t(sample);
        if (name + 1 >= lines.size())
            throw InvalidException();
        std::unique_ptr<Action> measurement(instrument.createActionByName(kFamilyMeasurement));
        measurement->setSampleID(L"SESSION-" + std::to_wstring(sample + 1));
        lines[name] = measurement->getName();
        lines[name + 1] = measurement->getState();
    }
    std::wstring filled;
    for (const std::wstring& line : lines)
        filled += line + L'\n';
    return filled;
}

// Runs the family group's tray 1 once its instrument is ready. On the GUI thread, apart from the
// manager's monitor calls, which hold the lock that the tray's start takes.
class FamilyTrayRunner : public ViscometerArrayMonitor {
public:
    // Made on the search thread; its looks run on the GUI thread.
    explicit FamilyTrayRunner(std::wstring port) : m_port(std::move(port)) {
        m_looks.moveToThread(QCoreApplication::instance()->thread());
    }
    // The manager deletes its monitors before its groups: a run the end of the session left going
    // ends here, as it does when its window goes, so that the watcher is not left behind it.
    ~FamilyTrayRunner() override {
        if (m_running && trayRunUnderWay(*m_running, 0))
            m_running->abortTray(0);
    }

    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override {
        if (!m_looking) {
            m_looking = true;
            platform::ui::postToGuiThread([this] { look(); });
        }
    }

private:
    void look() {
        ViscometerInstrument* instrument = nullptr;
        try {
            InstrumentManager* manager = GetInstrumentManager();
            for (int g = 0; !instrument; ++g) {
                ViscometerGroup* group = manager->getGroup(g);
                if (group->getPort() == m_port)
                    instrument = group->getInstrumentForTray(0);
            }
        } catch (const InvalidException&) {
            // Not (yet) among the groups.
        }
        if (instrument && std::getenv("ORVANTA_SESSION_MARKS")) {
            const std::optional<std::wstring> sample = APPCORE::unwashedTubeSample(*instrument, 0);
            const std::wstring shown = sample ? APPCORE::tubeNotWashedText() + L": " + *sample : L"washed";
            std::ofstream(platform::paths::dataFolder() / "tube-mark") << QString::fromStdWString(shown).toStdString();
            return;
        }
        auto* trayViews = dynamic_cast<KV_COMMONGUI::IInterimViscometerInstrument*>(instrument);
        m_wash.follow(instrument);
        if (!instrument || !(trayViews ? startTrayView(trayViews->kinematicInstrument()) : instrument->trayAvailableToRun(0))) {
            ++m_lookCount;
            tell(!instrument ? "no group on the port" : "the tray may not run yet");
            QTimer::singleShot(kReadyLookMs, &m_looks, [this] { look(); });
            return;
        }
        endOnRequest();
        if (trayViews) {
            tell("the tray view was started");
            return;
        }
        try {
            instrument->loadTray(1, filledTray(*instrument)); // 1: the samples too
            instrument->executeTray(0, &m_watcher);
            m_running = instrument;
            tell("the tray was started, its first sample not yet");
        } catch (const CViscoException&) {
            touch("tray-refused");
        }
    }

    // With ORVANTA_SESSION_END_BY, ends the program as its user does once "end-now" appears, OK
    // being the answer to its question. Looked for in real time: the test holds the clock meanwhile.
    void endOnRequest() {
        const char* by = std::getenv("ORVANTA_SESSION_END_BY");
        if (!by)
            return;
        if (!std::filesystem::exists(platform::paths::dataFolder() / "end-now")) {
            QTimer::singleShot(kReadyLookMs, &m_looks, [this] { endOnRequest(); });
            return;
        }
        namespace ui = platform::ui;
        ui::setModalHook([](ui::ModalRequest& request) {
            std::ofstream(platform::paths::dataFolder() / "asked", std::ios::app)
                << QString::fromStdWString(request.text).toStdString() << "\n";
            return request.kind == ui::ModalKind::MessageBox ? int(ui::IDOK) : int(ui::IDCANCEL);
        });
        ui::CWnd* frame = ui::AfxGetMainWnd();
        if (!frame)
            return;
        if (std::string(by) == "exit")
            frame->PostMessage(ui::WM_COMMAND, ui::ID_APP_EXIT);
        else if (QWidget* window = frame->widget())
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }

    // False while the tray may not run yet.
    bool startTrayView(KV_COMMON::IKinematicInstrument& instrument) {
        if (!m_trayView)
            m_trayView = TLX60::TestActionTray::create(instrument, 0);
        if (!KV_COMMONGUI::TrayAvailabilityRules(&instrument, 0, m_trayView).availableToRun())
            return false;
        for (int sample = 0; sample < kFamilySamples; ++sample) {
            const auto test = TLX60::TestActionFactory::getFactory().createAction(
                KV_COMMON::BaseOilsMethod::methodDescription(), instrument, 0, std::wstring(), nullptr);
            if (!test || !m_trayView->insertAction(test, std::uint8_t(sample), false)) {
                touch("tray-refused");
                return true;
            }
        }
        if (!m_trayView->start(m_progress, std::make_shared<TrayViewStart>()))
            touch("tray-refused");
        return true;
    }

    // What the looks see, in "tray-look" when it changes, for a test that gives up waiting.
    void tell(const std::string& seen) {
        if (seen == m_seen)
            return;
        m_seen = seen;
        std::ofstream(platform::paths::dataFolder() / "tray-look") << seen << " from look " << m_lookCount << " on\n";
    }

    WashLook m_wash; // first: the watchers below and the tray view's thread use it
    const std::wstring m_port;
    int m_lookCount = 0;
    std::string m_seen;
    bool m_looking = false;
    ViscometerInstrument* m_running = nullptr; // the tray 1 that runs with m_watcher
    std::shared_ptr<KV_COMMON::ITestActionTray> m_trayView;
    QObject m_looks; // a look still to come goes with the runner
    FamilyTrayWatcher m_watcher{m_wash};
    std::shared_ptr<TrayViewProgress> m_progress = std::make_shared<TrayViewProgress>(m_wash);
};

bool g_created = false;

} // namespace

extern "C" {

ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (!groups || g_created)
        return;
    g_created = true;
    if (const char* port = std::getenv("ORVANTA_SESSION_FAMILY_GROUP")) {
        // The manager deletes the monitors still registered when it shuts down.
        GetInstrumentManager()->addMonitor(new FamilyTrayRunner(std::wstring(port, port + std::strlen(port))));
        return;
    }
    (*groups)->Add(new SessionGroup); // the array owns its groups
    if (std::getenv("ORVANTA_SESSION_SEARCH_HOLDS")) {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        APPCORE::SearchStop::wait(lock, never, [] { return false; });
    }
}

ORVANTA_EXPORT void CleanUp() {
    touch("cleaned-up");
}
}
