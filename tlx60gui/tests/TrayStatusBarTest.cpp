/*
 * Checks the tray status bar against a group with one instrument and one empty place: which tray
 * it shows, whom it watches, how its controls are sized and which status text it gives. The
 * fixture builds group, frame and bar, but each test calls Create itself, since the callbacks and
 * the language have to be settled first. Tests then change the fake driver status or the language
 * and select a tray to bring the bar up to date. The last tests need no window and call the static
 * text functions alone.
 */
#include "tlx60gui/TrayStatusBar.h"

#include "ModuleTestDoubles.h"

#include "appcore/instruments/HVXViscometerGroup.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "kincore/tests/KVTestDoubles.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

namespace ui = platform::ui;
using moduletest::Instrument;

// Two trays per instrument, room for two instruments, one of them there.
class Group : public APPCORE::HVXViscometerGroup {
public:
    Group() : HVXViscometerGroup(L"sCOM1", 2, 2) {
        Initialize();
        AddInstrument(instrument = new Instrument, 1);
    }
    // Called while the object is still a Group: from the base destructor, virtual calls would no
    // longer reach the overrides below.
    ~Group() override { CleanUp(); }
    std::wstring getHelpName() override { return {}; }
    std::wstring getType() override { return L"TLX7.1"; }
    bool usesTrays() override { return true; }
    void searchForInstruments() override {}
    void restoreConfiguration() override {}
    void saveConfiguration() override {}
    ui::CView* createMainView() override { return nullptr; }
    ui::CView* createSecondView() override { return nullptr; }
    ui::CControlBar* createStatusBar(CChildFrame*, ui::CView*) override { return nullptr; }

    // The same object that AddInstrument was given, kept so that the tests can reach its driver.
    Instrument* instrument = nullptr;
};

class TrayStatusBarTest : public ::testing::Test {
protected:
    TrayStatusBarTest() {
        m_frame->LoadFrame(0);
        m_bar = new TLX60GUI::TrayStatusBar(m_group);
    }
    // The bar goes before its frame, and before m_group, which it was built on and which as a
    // member dies after this body. A test that has deleted the bar itself leaves null here, and
    // deleting null does nothing.
    ~TrayStatusBarTest() override {
        delete m_bar;
        m_frame->DestroyWindow();
    }

    Group m_group;
    ui::CFrameWnd* m_frame = new ui::CFrameWnd;
    ui::CView m_view;
    TLX60GUI::TrayStatusBar* m_bar = nullptr;
};

TEST_F(TrayStatusBarTest, ATrayWithoutAnInstrumentLeavesTheBarOnItsTray) {
    ASSERT_TRUE(m_bar->Create(m_frame, &m_view, {}));
    // The first tray with an instrument is shown, its instrument watched.
    EXPECT_EQ(m_bar->currentTray(), 0);
    ASSERT_EQ(m_group.instrument->driver.clients.size(), 1u);

    EXPECT_TRUE(m_bar->selectTray(1));
    EXPECT_EQ(m_bar->currentTray(), 1);
    // Trays 0 and 1 belong to the same instrument, so moving between them must not register the
    // bar a second time.
    EXPECT_EQ(m_group.instrument->driver.clients.size(), 1u);

    // With two trays for each of two places the trays run from 0 to 3: 2 and 3 belong to the place
    // without an instrument, -1 and 7 lie outside. A refused tray must leave both the current tray
    // and the watching as they were.
    for (int tray : {2, 3, -1, 7}) {
        SCOPED_TRACE(tray);
        EXPECT_FALSE(m_bar->selectTray(tray));
        EXPECT_EQ(m_bar->currentTray(), 1);
        EXPECT_EQ(m_group.instrument->driver.clients.size(), 1u);
    }
    // Gone, the bar no longer watches the instrument.
    delete m_bar;
    // Keeps the fixture's destructor from deleting the bar again.
    m_bar = nullptr;
    EXPECT_TRUE(m_group.instrument->driver.clients.empty());
}

TEST_F(TrayStatusBarTest, TheSensorLampsAreAlikeInEveryLanguage) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        // A bar of its own for each language, created after the override is set, so that its
        // layout is made with that language's texts.
        auto* bar = new TLX60GUI::TrayStatusBar(m_group);
        ASSERT_TRUE(bar->Create(m_frame, &m_view, {}));
        std::vector<QSize> lamps;
        for (int id = 2500; id <= 2503; ++id)
            lamps.push_back(bar->GetDlgItem(id)->widget()->size());
        // A longer text beside them must not stretch one lamp into an oval.
        EXPECT_TRUE(std::all_of(lamps.begin(), lamps.end(), [&](const QSize& s) { return s == lamps.front(); }));
        delete bar;
    }
    platform::resources::setLanguageOverride("en");
}

// The fields draw their texts in the system font inside a sunken edge of two pixels: a whole line,
// descenders ("Ready") included, fits inside.
TEST_F(TrayStatusBarTest, AFieldHoldsALineOfTextWithItsDescenders) {
    constexpr int kEdge = 2;
    const int line = QFontMetrics(QApplication::font()).height();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        auto* bar = new TLX60GUI::TrayStatusBar(m_group);
        ASSERT_TRUE(bar->Create(m_frame, &m_view, {}));
        for (int id : {1156, 7034, 7029, 7032, 7033, 7041})
            EXPECT_GE(bar->GetDlgItem(id)->widget()->height() - 2 * kEdge, line) << id;
        delete bar;
    }
    platform::resources::setLanguageOverride("en");
}

// A tube left unwashed (its wash cut off by an abort, in this session or an earlier one) says so as
// its tray status while its tray is idle, in the user's language; a run, an operation of the
// instrument's (a service wash), or the other tube shows the instrument's own status.
TEST_F(TrayStatusBarTest, ATubeLeftUnwashedSaysSoWhileItsTrayIsIdle) {
    Instrument& instrument = *m_group.instrument;
    // The driver and the test share this object, so later changes to trayText and trayBusy reach
    // the bar without handing over a new status.
    auto status = std::make_shared<kvtest::FakeStatus>();
    status->trayText = L"IDLE";
    instrument.driver.status = status;
    // The mark is kept outside the fixture, and a failed ASSERT returns from the test at once.
    // Clearing it in the destructor takes it away on that path too.
    struct Mark {
        Instrument& instrument;
        explicit Mark(Instrument& given) : instrument(given) { APPCORE::markTubeUnwashed(instrument, 0, L"4 (D4)"); }
        ~Mark() { APPCORE::clearTubeUnwashed(instrument, 0); }
    } mark(instrument);
    bool running = false;
    // The callback reads running by reference, so the test can start and end a run without
    // creating the bar anew.
    ASSERT_TRUE(m_bar->Create(m_frame, &m_view, {{}, [&](int) { return running; }}));
    ASSERT_EQ(m_bar->currentTray(), 0);

    const struct {
        const char* language;
        const wchar_t* notWashed;
    } languages[] = {{"en", L"Tube not washed"}, {"ru", L"Трубка не промыта"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        platform::resources::setLanguageOverride(l.language);
        // Selecting the tray already shown is not idle: it makes the bar compose its texts again,
        // here in the new language. The same step follows each change of state below.
        ASSERT_TRUE(m_bar->selectTray(0));
        EXPECT_EQ(m_bar->trayStatusText(0), l.notWashed);
        EXPECT_EQ(m_bar->GetDlgItemText(7029), l.notWashed);
    }
    platform::resources::setLanguageOverride("en");
    // The mark is on tube 0 only, so tray 1 falls back to the instrument's own text.
    ASSERT_TRUE(m_bar->selectTray(1));
    EXPECT_EQ(m_bar->trayStatusText(1), L"IDLE") << "the other tube was washed";

    // The mark is still set here; the run alone must be enough to hide it.
    running = true;
    ASSERT_TRUE(m_bar->selectTray(0));
    EXPECT_EQ(m_bar->trayStatusText(0), L"IDLE") << "a run shows what the instrument does";

    running = false;
    // No run this time: the busy tray by itself takes precedence over the mark.
    status->trayBusy = true;
    status->trayText = L"Wash";
    ASSERT_TRUE(m_bar->selectTray(0));
    EXPECT_EQ(m_bar->trayStatusText(0), L"Wash") << "a service wash under way shows as it goes";

    status->trayBusy = false;
    status->trayText = L"IDLE";
    // Idle and without a run, as when the mark was shown, so only its removal can explain the
    // change to IDLE. The destructor of mark clears once more at the end.
    APPCORE::clearTubeUnwashed(instrument, 0);
    ASSERT_TRUE(m_bar->selectTray(0));
    EXPECT_EQ(m_bar->trayStatusText(0), L"IDLE") << "a washed tube";
}

TEST(TrayStatusTextTest, CountAndElapsedTimeFollowTheInstrumentsText) {
    struct Case {
        std::uint16_t count;
        std::uint32_t seconds;
        const wchar_t* expected;
    };
    // The highest value of each type, 0xFFFF or 0xFFFFFFFF, means there is nothing to show, while
    // a count of 0 is shown. Hours appear from 3600 seconds on and are not padded: 36125 is 10
    // hours (36000), 2 minutes (120) and 5 seconds.
    const Case cases[] = {
        {0xFFFF, 0xFFFFFFFF, L"Wash"},
        {3, 0xFFFFFFFF, L"Wash(3)"},
        {0xFFFF, 59, L"Wash(00:59)"},
        {2, 3599, L"Wash(2)(59:59)"},
        {0, 3600, L"Wash(0)(1:00:00)"},
        {0xFFFF, 36125, L"Wash(10:02:05)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLX60GUI::TrayStatusBar::composeTrayStatus(L"Wash", c.count, c.seconds), c.expected);
}

TEST(TrayStatusTextTest, TemperaturesShowInTheInstrumentsUnits) {
    const std::wstring point(1, platform::numbers::userDecimalPoint());
    // The value comes in Celsius and the flag asks for Fahrenheit: 25 * 9 / 5 + 32 = 77. The last
    // argument is the number of decimals, and with none 39.6 is rounded to 40, not cut to 39. The
    // decimal point is the user's, so the expected text is built with it.
    EXPECT_EQ(TLX60GUI::TrayStatusBar::temperatureText(25.0, true, 2), L"77" + point + L"00 F");
    EXPECT_EQ(TLX60GUI::TrayStatusBar::temperatureText(40.0, false, 2), L"40" + point + L"00 C");
    EXPECT_EQ(TLX60GUI::TrayStatusBar::temperatureText(39.6, false, 0), L"40 C");
}

} // namespace
