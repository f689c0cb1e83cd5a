// The module's vacuum adjustment and tube calibration windows over an emulated TLX62, opened from the
// instrument's Service and Configure menus as the main program opens them, with the samples and
// calibrations in a real samples.mdb. The emulator, the search, the simulated port, the link and the
// status pauses all run on the process's manual clock, which moves only while the test waits for
// what the instrument or a window does: the clicks between take none of the instrument's time.

#include "tlx60gui/AdjustVacuumPressureView.h"
#include "tlx60gui/TlxCalView.h"
#include "tlx60gui/TLX62Factory.h"
#include "tlx60gui/TubeCalibrationList.h"
#include "tlx60gui/ModuleSettings.h"

#include "appcore/instruments/Action.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "framework/EthernetServer.h"
#include "framework/IArchive.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IConfigurable.h"
#include "framework/NumericDataItems.h"
#include "hvxports/IPortManager.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/KVArchive.h"
#include "kincore/KVSample.h"
#include "kincore/TlxCalArchive.h"
#include "kincore/TlxCalArchiveData.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "kincoregui/tests/KVGuiTestSupport.h"
#include "platform/system/Format.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"
#include "platform/system/tests/UserLocaleScope.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "tlx60/actions/ServiceAccess.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/emulator/Simulator.h"
#include "utilities/IClockSleeper.h"
#include "utilities/ProcessClock.h"

#include "ModuleEndToEndFixture.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace moduletest;
namespace ui = platform::ui;

// The GUI library's level; the service rule of the series reads its own source.
class LevelSecurity : public ORVANTA_CMN::IClientSideSecurityManager {
public:
    LevelSecurity() : m_scope(this) {}
    void notifySecurityClients() override {}
    std::wstring currentUserName() override { return L"Calibration Tech"; }
    ORVANTA_CMN::SecurityLevel currentSecurityLevel() override { return level; }
    void addSecurityClient(ORVANTA_CMN::ISecurityClient*) override {}
    void removeSecurityClient(ORVANTA_CMN::ISecurityClient*) override {}
    std::atomic<ORVANTA_CMN::SecurityLevel> level{ORVANTA_CMN::SecurityLevelService};

private:
    KV_COMMONGUI::ScopedSecurityManager m_scope;
};

// The emulator's view of the process clock, which a test can hold still: while held, its time stands
// and it answers nothing (its sleepers sleep through wake-ups, as an instrument whose cable was
// pulled), while the host side's time goes on; let go, its time goes on from where it stood.
class HeldClock : public HVXCMN::IClock {
    struct State {
        std::mutex mutex;
        bool held = false;
        TimePoint heldSince;             // the clock's time when held
        std::chrono::nanoseconds lag{0}; // the time held so far
        std::set<HVXCMN::IClockSleeper*> sleepers;
    };

    class Sleeper : public HVXCMN::IClockSleeper {
    public:
        Sleeper(std::shared_ptr<State> state, std::unique_ptr<HVXCMN::IClockSleeper> inner)
            : m_state(std::move(state)), m_inner(std::move(inner)) {
            std::lock_guard lock(m_state->mutex);
            m_state->sleepers.insert(m_inner.get());
        }
        ~Sleeper() override {
            std::lock_guard lock(m_state->mutex);
            m_state->sleepers.erase(m_inner.get());
        }
        bool sleepUntil(TimePoint deadline) override {
            for (;;) {
                TimePoint target = kNever;
                {
                    std::lock_guard lock(m_state->mutex);
                    if (!m_state->held && deadline != kNever)
                        target = deadline + m_state->lag;
                }
                if (!m_inner->sleepUntil(target))
                    return false;
                std::lock_guard lock(m_state->mutex);
                if (!m_state->held)
                    return true;
            }
        }
        void wake() override { m_inner->wake(); }
        void stop() override { m_inner->stop(); }

    private:
        const std::shared_ptr<State> m_state;
        const std::unique_ptr<HVXCMN::IClockSleeper> m_inner;
    };

public:
    explicit HeldClock(std::shared_ptr<HVXCMN::ManualClock> clock) : m_clock(std::move(clock)) {}

    TimePoint now() const override {
        std::lock_guard lock(m_state->mutex);
        return (m_state->held ? m_state->heldSince : m_clock->now()) - m_state->lag;
    }
    std::unique_ptr<HVXCMN::IClockSleeper> makeSleeper() override {
        return std::make_unique<Sleeper>(m_state, m_clock->makeSleeper());
    }

    void hold() { setHeld(true); }
    void release() { setHeld(false); }

private:
    void setHeld(bool held) {
        std::lock_guard lock(m_state->mutex);
        if (held == m_state->held)
            return;
        if (held)
            m_state->heldSince = m_clock->now();
        else
            m_state->lag += m_clock->now() - m_state->heldSince;
        m_state->held = held;
        // Each sleeper takes its new deadline.
        for (HVXCMN::IClockSleeper* sleeper : m_state->sleepers)
            sleeper->wake();
    }

    const std::shared_ptr<HVXCMN::ManualClock> m_clock;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Instrument time a command of a window takes with its pauses for the statuses after it.
constexpr auto kCommandTime = std::chrono::seconds(30);
// How much faster than real time the instrument's clock may run past a wait's span (pumpWithin).
constexpr int kPastTheSpanPace = 10;

// Counts the runs that have told their end. A maintenance run tells it from its own thread after the
// action has stopped saying it runs, so only this count says the watcher is no longer needed.
class FinishWatcher : public ActionWatcher {
public:
    void actionBegun(std::wstring) override {}
    void actionStatus(std::wstring, std::wstring) override {}
    void actionFinished(std::wstring) override { ++finished; }
    std::atomic<int> finished{0};
};

void click(ui::CWnd& window, int id) {
    window.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::UINT(id), ui::BN_CLICKED), 0);
}

// The frame at the size its view asks for.
void saveScreenshot(ui::CFrameWnd& frame, const char* name) {
    if (ui::CView* view = frame.GetActiveView())
        frame.widget()->resize(view->widget()->minimumSize() + QSize(40, 60));
    guitest::pumpFor(200ms);
    const std::filesystem::path artifacts = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(ui::saveWindowImage(frame, (artifacts / name).string()));
}

// C and E minimising the squared relative deviations of C·t − E/t² from the known values, from the
// normal equations of the two unknowns.
struct Fit {
    double c;
    double e;
};
Fit weightedFit(const std::vector<std::pair<double, double>>& runs) {
    double aa = 0, ab = 0, bb = 0, a1 = 0, b1 = 0;
    for (const auto& [t, kv] : runs) {
        const double a = t / kv;
        const double b = -1.0 / (t * t * kv);
        aa += a * a;
        ab += a * b;
        bb += b * b;
        a1 += a;
        b1 += b;
    }
    const double det = aa * bb - ab * ab;
    return {(a1 * bb - b1 * ab) / det, (aa * b1 - ab * a1) / det};
}

class VacuumAndCalibrationTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        archivetest::TestHome::instance().recreateDatabase();
        m_databaseExists = std::exchange(KV_COMMON::ArchiveFactory::m_databaseExists, true);
        m_useInterimArchive = std::exchange(KV_COMMON::ArchiveFactory::m_useInterimArchive, true);
        HVXCMN::setProcessClock(m_clock);
        TLX_62::Simulator::setDefaultClock(m_emulatorClock);
        m_pump = std::make_unique<VirtualTimePump>(m_clock, false);
        TLX60::ServiceAccess::setLevelSource([this] { return m_security.level.load(); });
        ASSERT_EQ(platform::registry::writeDword(platform::registry::kLocalMachine, kSettingsKey, L"Simulate", 1),
                  platform::registry::kSuccess);
        ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, kSettingsKey, L"Addresses", L"0"),
                  platform::registry::kSuccess);
        ViscometerGroupArray* groups = m_groups.get();
        // The program searches again at its next poll when a search finds nothing; on a loaded
        // machine the first one can.
        for (int search = 0; search < 3 && m_groups->GetSize() == 0; ++search) {
            const auto running = runTime();
            TLX_62::TLX62Factory(&groups, m_server).run();
        }
        ASSERT_EQ(m_groups->GetSize(), 1);
        m_instrument = dynamic_cast<KV_COMMONGUI::IInterimViscometerInstrument*>(
            m_groups->GetAt(0)->getInstrumentForTray(0));
        ASSERT_TRUE(m_instrument);
        ASSERT_TRUE(
            pumpWithin(kSettlingTime, [&] { return !kinematic().busy(0) && kinematic().currentStatus(); }));
    }

    void TearDown() override {
        // Time runs by itself from here on, and the emulator answers again: a page still adjusting
        // sends a last valve command as its window closes.
        m_emulatorClock->release();
        if (m_pump)
            m_pump->release();
        MainWindowTest::TearDown();
        // The windows are gone: every run ends and tells the watcher, which must outlive that.
        EXPECT_TRUE(guitest::pumpUntil([&] { return m_watcher.finished == m_runs; }, kStepDeadline));
        m_groups.reset();
        HVXCMN::GetPortManager().closeAllPorts();
        TLX_62::Simulator::setDefaultClock(nullptr);
        EXPECT_FALSE(m_pump && m_pump->failure());
        m_pump.reset();
        HVXCMN::setProcessClock(nullptr);
        TLX60::ServiceAccess::setLevelSource({});
        KV_COMMON::ArchiveFactory::m_databaseExists = m_databaseExists;
        KV_COMMON::ArchiveFactory::m_useInterimArchive = m_useInterimArchive;
    }

    KV_COMMON::IKinematicInstrument& kinematic() { return m_instrument->kinematicInstrument(); }

    // Moves the clock on for as long as it lives: for a step that runs the instrument on the GUI
    // thread itself (a search, a page that closes its valves as it goes).
    VirtualTimePump::Running runTime() {
        return VirtualTimePump::Running(*m_pump, [] { QApplication::processEvents(QEventLoop::AllEvents, 1); });
    }

    // Runs the GUI thread and the instrument's time until the condition holds, within `limit` of the
    // instrument's time; the clock stands still again once it holds. The page reaches the instrument
    // through a real socket, whose commands take real time, while an idle instrument's time runs
    // thousands of times faster: past the span's end the clock runs on only as fast as
    // kPastTheSpanPace times real time, and no further than kCommandTime, so that a command still on
    // its way (a Stop) reaches the instrument and is carried out with its pauses. Then the clock
    // stands and the window has its refresh deadline of real time; what the instrument does later
    // fails the wait.
    bool pumpWithin(std::chrono::steady_clock::duration limit, const std::function<bool()>& condition) {
        const auto running = runTime();
        const auto until = m_clock->now() + limit;
        VirtualTimePump::Bound bound(*m_pump, until);
        const auto hung = std::chrono::steady_clock::now() + kStepDeadline;
        std::optional<std::chrono::steady_clock::time_point> spanOver;
        while (!condition()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > hung)
                return condition();
            if (!spanOver && m_clock->now() >= until)
                spanOver = now;
            if (spanOver) {
                const auto past = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    (now - *spanOver) * kPastTheSpanPace);
                if (past >= kCommandTime)
                    return platform::ui::test::shownBeforeRefreshDeadline(condition, [] { guitest::pumpFor(1ms); });
                bound.moveTo(until + past);
            }
            guitest::pumpFor(1ms);
        }
        return true;
    }

    // Lets `span` of the instrument's time pass, as it passes while a user reads a window: the
    // command a click sent ends its pauses for the instrument's statuses.
    void letTimePass(std::chrono::steady_clock::duration span) {
        const auto until = m_clock->now() + span;
        EXPECT_TRUE(pumpWithin(2 * span, [&] { return m_clock->now() >= until; }));
    }

    // The view of the action's window, opened as the main program opens a menu entry.
    template <class View> View* open(Action* action) {
        m_action.reset(action);
        m_action->begin(&m_watcher, L"");
        ++m_runs;
        if (!pumpWithin(kSettlingTime, [&] { return childCount() == 1; }))
            return nullptr;
        ui::CFrameWnd* frame = m_mainFrame->MDIGetChildren().front();
        return dynamic_cast<View*>(frame->GetActiveView());
    }

    unsigned long valveStates(std::uint8_t tube) {
        const auto status = std::dynamic_pointer_cast<const TLX_62::InputStatusState>(kinematic().currentStatus());
        return status ? status->valveStates(TLX_62::BathEnum(tube)).to_ulong() : 0xFFFFFFFFul;
    }

    float constant(const wchar_t* key, std::uint8_t tube) {
        const auto item =
            std::dynamic_pointer_cast<ORVANTA_CMN::FloatDataItem>(kinematic().getConfigParameter(key, tube));
        return item ? item->getValue() : -1.0f;
    }

    // A check standard measured on tube 0 in the bulb.
    void storeRun(const std::wstring& name, double known, double seconds, std::uint8_t bulb) {
        KV_COMMON::KVSample sample;
        sample.name(name);
        sample.tubeID(kinematic().tubeID(0));
        sample.instrumentID(kinematic().instrumentSignature().identificationText);
        sample.bulbUsed(bulb);
        sample.knownValue(known);
        sample.effluxTime(seconds * 0.999);
        sample.effluxTime(seconds * 1.001);
        sample.matchedEffluxIndex(0);
        sample.matchedEffluxIndex(1);
        sample.tubeConstantC(0.01);
        sample.averageTemperature(kinematic().currentStatus()->targetTemperature(0));
        sample.valid(true);
        sample.timeStamp(boost::posix_time::second_clock::local_time() - boost::posix_time::hours(2));
        KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::KVArchive::getArchiveType())->storeData(sample);
    }

    std::vector<KV_COMMON::TlxCalArchiveData> storedCalibrations() {
        // The calibration of tube 0 at its bath temperature.
        KV_COMMON::TlxCalDataArchiveFilter filter;
        for (wchar_t c : kinematic().instrumentType())
            filter.instrumentType += wchar_t(std::towupper(wint_t(c)));
        filter.instrumentID = kinematic().instrumentSignature().identificationText;
        filter.tubeID = kinematic().tubeID(0);
        filter.temperature = kinematic().currentStatus()->targetTemperature(0);
        ORVANTA_CMN::ArchiveDataList found;
        KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::TlxCalArchive::getArchiveType())->retrieveData(found, filter);
        std::vector<KV_COMMON::TlxCalArchiveData> records;
        for (const auto& data : found)
            if (const auto* record = dynamic_cast<const KV_COMMON::TlxCalArchiveData*>(data.get()))
                records.push_back(*record);
        return records;
    }

    const std::shared_ptr<E_TLX62::ManualClock> m_clock = std::make_shared<E_TLX62::ManualClock>();
    const std::shared_ptr<HeldClock> m_emulatorClock = std::make_shared<HeldClock>(m_clock);
    std::unique_ptr<VirtualTimePump> m_pump;
    ORVANTA_CMN::EthernetServer m_server;
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    KV_COMMONGUI::IInterimViscometerInstrument* m_instrument = nullptr;
    LevelSecurity m_security;
    FinishWatcher m_watcher;
    int m_runs = 0;
    std::unique_ptr<Action> m_action;
    bool m_databaseExists = false;
    bool m_useInterimArchive = false;
};

TEST_F(VacuumAndCalibrationTest, VacuumAndPressureOpenTheValvesUntilStopAndTheTubeReturnsToReady) {
    auto* view = open<TLX62::CAdjustVacuumPressureView>(m_instrument->createServiceAction(3));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->Pages().size(), 2u);
    TLX62::CAdjustVacuumPressurePage& page = *view->Pages()[0];
    ASSERT_TRUE(page.IsWindow());
    using Page = TLX62::CAdjustVacuumPressurePage;
    EXPECT_EQ(page.GetDlgItemText(Page::kInstructionId), TLX60GUI::moduleString(36000));
    EXPECT_TRUE(page.GetDlgItem(Page::kStartId)->IsWindowEnabled());
    saveScreenshot(*m_mainFrame->MDIGetChildren().front(), "tlx60gui_adjust_vacuum_pressure.png");

    // Stop clicked while the command that opened the valves still runs is kept, and sent once that
    // command has ended.
    enum class StopWhen { AtOnce, ValvesOpen, CommandOver };
    const struct {
        int mode;
        unsigned long valves; // the code's bytes, lowest first
        StopWhen stop;
    } cases[] = {{Page::kVacuumId, 0x100D, StopWhen::CommandOver},
                 {Page::kPressureId, 0x023D, StopWhen::CommandOver},
                 {Page::kVacuumId, 0x100D, StopWhen::AtOnce},
                 {Page::kPressureId, 0x023D, StopWhen::ValvesOpen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.valves << " stop " << int(c.stop));
        page.CheckDlgButton(Page::kVacuumId, c.mode == Page::kVacuumId ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        page.CheckDlgButton(Page::kPressureId, c.mode == Page::kPressureId ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        click(page, c.mode);
        click(page, Page::kStartId);
        EXPECT_TRUE(page.adjusting());
        EXPECT_TRUE(kinematic().busy(0));
        EXPECT_EQ(page.GetDlgItemText(Page::kStartId), L"&Stop");
        EXPECT_FALSE(page.GetDlgItem(Page::kVacuumId)->IsWindowEnabled());
        if (c.stop == StopWhen::AtOnce) {
            // The instrument's time stands between the clicks: the valve command has not ended.
            click(page, Page::kStartId);
            EXPECT_FALSE(page.GetDlgItem(Page::kStartId)->IsWindowEnabled()) << "Stop waits, and shows it";
            ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return valveStates(0) == c.valves; })) << valveStates(0);
        } else {
            ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return valveStates(0) == c.valves; })) << valveStates(0);
            ASSERT_TRUE(page.adjusting()) << "the page ended before the status showed the valves open";
            // Open valves keep the window open.
            click(*view, ui::IDOK);
            guitest::pumpFor(100ms);
            EXPECT_EQ(childCount(), 1u);
            EXPECT_TRUE(page.adjusting());
            if (c.stop == StopWhen::CommandOver)
                letTimePass(kCommandTime);
            click(page, Page::kStartId);
        }
        ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return !page.adjusting(); }));
        EXPECT_EQ(valveStates(0), 0u);
        ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return page.GetDlgItemText(Page::kStartId) == L"&Start"; }));
        EXPECT_FALSE(kinematic().busy(0));
        EXPECT_TRUE(page.GetDlgItem(Page::kStartId)->IsWindowEnabled());
        EXPECT_TRUE(page.GetDlgItem(Page::kPressureId)->IsWindowEnabled());
        // The next Start once the command that closed the valves is over.
        letTimePass(kCommandTime);
    }

    // A tube another operation holds cannot be adjusted.
    kinematic().setBusyFlag(true, 0);
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return page.GetDlgItemText(Page::kInstructionId) == L"Tube In Use..."; }));
    EXPECT_FALSE(page.GetDlgItem(Page::kStartId)->IsWindowEnabled());
    kinematic().setBusyFlag(false, 0);

    click(*view, ui::IDOK);
    EXPECT_TRUE(pumpWithin(kSettlingTime, [&] { return childCount() == 0; }));
}

TEST_F(VacuumAndCalibrationTest, AWindowGoneWhileAdjustingClosesTheValvesAndReleasesTheTube) {
    auto* view = open<TLX62::CAdjustVacuumPressureView>(m_instrument->createServiceAction(3));
    ASSERT_TRUE(view);
    using Page = TLX62::CAdjustVacuumPressurePage;
    Page& page = *view->Pages()[0];
    click(page, Page::kStartId);
    ASSERT_TRUE(page.adjusting());
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return valveStates(0) == 0x100D; })) << valveStates(0);
    ASSERT_TRUE(page.adjusting()) << "the page ended before the status showed the valves open";

    // The program closing takes the window down without asking it.
    {
        const auto running = runTime();
        m_mainFrame->MDIGetChildren().front()->DestroyWindow();
    }
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return childCount() == 0; }));
    EXPECT_TRUE(pumpWithin(kSettlingTime, [&] { return valveStates(0) == 0; })) << valveStates(0);
    EXPECT_TRUE(pumpWithin(kSettlingTime, [&] { return !kinematic().busy(0); }));
}

TEST_F(VacuumAndCalibrationTest, APageGoneWhileAdjustingASilentInstrumentClosesAndReleasesTheTube) {
    auto* view = open<TLX62::CAdjustVacuumPressureView>(m_instrument->createServiceAction(3));
    ASSERT_TRUE(view);
    using Page = TLX62::CAdjustVacuumPressurePage;
    Page& page = *view->Pages()[0];
    click(page, Page::kStartId);
    ASSERT_TRUE(page.adjusting());
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return valveStates(0) == 0x100D; }))
        << valveStates(0);
    ASSERT_TRUE(page.adjusting()) << "the page ended before the status showed the valves open";

    // The emulator's time stops: it answers no command and sends no status, while the host side's
    // time goes on.
    m_emulatorClock->hold();
    {
        const auto running = runTime();
        m_mainFrame->MDIGetChildren().front()->DestroyWindow();
    }
    // The page's valve command ends at the link's reply time-out, its status pauses in host time.
    EXPECT_TRUE(pumpWithin(kSettlingTime, [&] { return childCount() == 0; }));
    EXPECT_TRUE(pumpWithin(kSettlingTime, [&] { return !kinematic().busy(0); }));
}

TEST_F(VacuumAndCalibrationTest, TheVacuumViewItselfAdmitsServiceUsersOnly) {
    std::vector<std::wstring> told;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        told.push_back(request.text);
        return ui::IDOK;
    });
    // Taken from the menu by a service user who logs off before the window opens.
    m_action.reset(m_instrument->createServiceAction(3));
    m_security.level = ORVANTA_CMN::SecurityLevelManager;
    m_action->begin(&m_watcher, L"");
    ++m_runs;
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return m_watcher.finished == m_runs; }));
    EXPECT_FALSE(m_action->running());
    EXPECT_EQ(childCount(), 0u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"service level"), std::wstring::npos) << told[0];

    // Opened by a service user who then logs off: Start is refused.
    m_security.level = ORVANTA_CMN::SecurityLevelService;
    auto* view = open<TLX62::CAdjustVacuumPressureView>(m_instrument->createServiceAction(3));
    ASSERT_TRUE(view);
    TLX62::CAdjustVacuumPressurePage& page = *view->Pages()[0];
    m_security.level = ORVANTA_CMN::SecurityLevelManager;
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return !page.GetDlgItem(page.kStartId)->IsWindowEnabled(); }));
    click(page, page.kStartId);
    EXPECT_FALSE(page.adjusting());
    EXPECT_FALSE(kinematic().busy(0));
    EXPECT_EQ(told.size(), 2u);
}

class TubeCalibrationTest : public VacuumAndCalibrationTest {
protected:
    void SetUp() override {
        VacuumAndCalibrationTest::SetUp();
        if (HasFatalFailure())
            return;
        // Runs generated from C = 0.01 and E = 30 (bulb 1) with a little scatter, and one of bulb 2.
        const double c = 0.01, e = 30.0;
        const double times[] = {60.0, 90.0, 150.0, 300.0};
        const double scatter[] = {1.00004, 0.99997, 1.00002, 0.99999};
        for (int i = 0; i < 4; ++i) {
            const double kv = (c * times[i] - e / (times[i] * times[i])) * scatter[i];
            m_runs.emplace_back(times[i] * 1.0, kv);
            storeRun(L"STD " + std::to_wstring(i + 1), kv, times[i], 1);
        }
        storeRun(L"OTHER BULB", 5.0, 500.0, 2);
    }

    TLX60::TlxCalView* openView() {
        m_security.level = ORVANTA_CMN::SecurityLevelManager;
        return open<TLX60::TlxCalView>(m_instrument->createConfigAction(8));
    }

    static void selectRows(ui::CListCtrl& list, std::initializer_list<int> rows) {
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, 0, ui::LVIS_SELECTED);
        for (int row : rows)
            list.SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }

    std::vector<std::pair<double, double>> m_runs;
};

TEST_F(TubeCalibrationTest, TheFitOfTheSelectedRunsIsSentAndFiledUnderTheTubeAndBulbOfItsStart) {
    // The user's numbers have a decimal comma: the boxes show and are read with it.
    platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    TLX60::TlxCalView* view = openView();
    ASSERT_TRUE(view);
    auto& list = *view->GetDlgItemAs<ui::CListCtrl>(TLX60::TlxCalView::kListId);
    ASSERT_EQ(list.GetItemCount(), 4); // bulb 1 only
    EXPECT_EQ(list.GetItemText(0, 1), L"STD 1");
    // Every heading shows whole (the list scrolls sideways to the last).
    const QHeaderView* header = qobject_cast<QTreeWidget*>(list.widget())->header();
    ASSERT_EQ(header->count(), 7);
    for (int column = 0; column < header->count(); ++column)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;

    // One selected run gives nothing; all four the weighted fit, first with E limited to 10.
    const std::wstring before = view->GetDlgItemText(TLX60::TlxCalView::kCId);
    selectRows(list, {0});
    click(*view, TLX60::TlxCalView::kCalculateId);
    EXPECT_EQ(view->GetDlgItemText(TLX60::TlxCalView::kCId), before);
    selectRows(list, {0, 1, 2, 3});
    click(*view, TLX60::TlxCalView::kCalculateId);
    EXPECT_EQ(view->GetDlgItemText(TLX60::TlxCalView::kEId), L"10,00000");
    view->CheckDlgButton(TLX60::TlxCalView::kLimitEId, ui::BST_UNCHECKED);
    click(*view, TLX60::TlxCalView::kCalculateId);
    const Fit fit = weightedFit(m_runs);
    double shownC = 0, shownE = 0;
    ASSERT_TRUE(platform::numbers::fromUserText(view->GetDlgItemText(TLX60::TlxCalView::kCId), shownC));
    ASSERT_TRUE(platform::numbers::fromUserText(view->GetDlgItemText(TLX60::TlxCalView::kEId), shownE));
    EXPECT_NEAR(shownC, fit.c, 1e-5);
    EXPECT_NEAR(shownE, fit.e, 1e-4);
    EXPECT_NE(view->GetDlgItemText(TLX60::TlxCalView::kCId).find(L','), std::wstring::npos);
    // The differences follow the constants read back with the comma: a few hundredths of a percent.
    for (int row = 0; row < 4; ++row) {
        double difference = 0;
        ASSERT_TRUE(platform::numbers::fromUserText(list.GetItemText(row, 6), difference));
        EXPECT_LT(std::fabs(difference), 0.1) << row;
    }
    saveScreenshot(*m_mainFrame->MDIGetChildren().front(), "tlx60gui_tube_calibration.png");

    // Update bulb; the user moves to bulb 2 before the constants have gone out.
    selectRows(list, {1, 2, 3});
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return view->GetDlgItem(TLX60::TlxCalView::kUpdateId)->IsWindowEnabled(); }));
    click(*view, TLX60::TlxCalView::kUpdateId);
    ASSERT_TRUE(view->busy());
    EXPECT_FALSE(view->GetDlgItem(TLX60::TlxCalView::kUpdateId)->IsWindowEnabled());
    view->GetDlgItemAs<ui::CSpinButtonCtrl>(TLX60::TlxCalView::kBulbSpinId)->Step(1);
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return !view->busy(); }));

    // Sent as the boxes show them, to five decimals.
    EXPECT_NEAR(constant(L"B1 C Constant", 0), fit.c, 1e-5);
    EXPECT_NEAR(constant(L"B1 E Constant", 0), fit.e, 1e-3);
    const std::vector<KV_COMMON::TlxCalArchiveData> records = storedCalibrations();
    ASSERT_EQ(records.size(), 1u);
    const KV_COMMON::TlxCalArchiveData& record = records[0];
    EXPECT_EQ(record.identity().tubeID, kinematic().tubeID(0));
    EXPECT_EQ(record.calibratedBy, L"Calibration Tech");
    ASSERT_EQ(record.tubeConstants.size(), 3u);
    EXPECT_NEAR(record.tubeConstants[0].C, constant(L"B1 C Constant", 0), 1e-7);
    std::set<std::wstring> names;
    for (const KV_COMMON::TlxCalSampleData& point : record.samples) {
        EXPECT_EQ(point.bulbIndex, 0) << point.sampleName;
        names.insert(point.sampleName);
    }
    EXPECT_EQ(names, (std::set<std::wstring>{L"STD 2", L"STD 3", L"STD 4"}));
}

// The instrument was set up under English: its tube's default name shows in the user's language.
TEST_F(TubeCalibrationTest, TheTubesDefaultNameShowsInTheUsersLanguage) {
    ASSERT_EQ(m_instrument->kinematicInstrument().tubeID(0), L"Left Tube");
    platform::resources::setLanguageOverride("ru");
    TLX60::TlxCalView* view = openView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDlgItemText(TLX60::TlxCalView::kTubeSerialId), L"Левая трубка");
    platform::resources::setLanguageOverride("en");
}

TEST_F(TubeCalibrationTest, ShowingStoredDataDisablesUpdateAtOnceAndListsOnlyTheBulbsPoints) {
    TLX60::TlxCalView* view = openView();
    ASSERT_TRUE(view);
    auto& list = *view->GetDlgItemAs<ui::CListCtrl>(TLX60::TlxCalView::kListId);
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return view->GetDlgItem(TLX60::TlxCalView::kUpdateId)->IsWindowEnabled(); }));

    // Not calibrated yet; Update bulb is off before the next tick and a click on it does nothing.
    click(*view, TLX60::TlxCalView::kShowCalibrationId);
    EXPECT_FALSE(view->GetDlgItem(TLX60::TlxCalView::kUpdateId)->IsWindowEnabled());
    click(*view, TLX60::TlxCalView::kUpdateId);
    EXPECT_FALSE(view->busy());
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), L"THIS BULB HAS NOT BEEN CALIBRATED!");

    // Back to the samples: a calibration of bulb 1 from two runs.
    click(*view, TLX60::TlxCalView::kShowCalibrationId);
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return list.GetItemCount() == 4; }));
    selectRows(list, {0, 3});
    click(*view, TLX60::TlxCalView::kCalculateId);
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return view->GetDlgItem(TLX60::TlxCalView::kUpdateId)->IsWindowEnabled(); }));
    click(*view, TLX60::TlxCalView::kUpdateId);
    ASSERT_TRUE(pumpWithin(kSettlingTime, [&] { return !view->busy(); }));

    click(*view, TLX60::TlxCalView::kShowCalibrationId);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 1), L"STD 1");
    EXPECT_EQ(list.GetItemText(1, 1), L"STD 4");

    // Printed: the stored points with the instrument's constants.
    QTemporaryDir folder;
    const QString pdf = folder.filePath("list.pdf");
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        request.path = pdf.toStdWString();
        return ui::IDOK;
    });
    click(*view, TLX60::TlxCalView::kPrintId);
    const QString text = kvguitest::pdfText(pdf);
    EXPECT_EQ(kvguitest::pdfPages(text), 1);
    for (const char* shown : {"Serial Num", "C constant", "Known KV", "% Diff.", "STD 1", "STD 4"})
        EXPECT_TRUE(text.contains(shown)) << shown;
    EXPECT_FALSE(text.contains("cSt"));
    EXPECT_TRUE(text.contains(QString::fromStdWString(platform::format::formatW(
        std::locale::classic(), L"%9.5f", double(constant(L"B1 C Constant", 0))))
                                  .trimmed()));
}

} // namespace
