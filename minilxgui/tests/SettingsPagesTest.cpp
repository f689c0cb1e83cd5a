// The MiniLX's tray-settings pages against the simulated MiniLX in virtual time: what each page offers
// by firmware and options, and that its changes reach the live settings, the simulated instrument
// (the command frames it is sent) and the stored settings.

#include "appcore/frames/CChildFrame.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/driver/MiniLXPayloads.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/config/CAdvCfgVw.h"
#include "minilxgui/config/CTestCfgVw.h"
#include "minilxgui/config/CWashCfgVw.h"
#include "minilxgui/config/CWashSvcVw.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/tests/TrayTestSupport.h"
#include "minilx/actions/CMiniLXAction.h"
#include "platform/system/Resources.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CSliderCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <utility>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

// The simulated MiniLX with the frames it is sent kept for the test.
class FrameLog {
public:
    // The lock lets the instrument's side append while the test thread counts. Text is joined
    // without separators, so a frame written in several pieces is still found as one run.
    void Add(const std::string& text) {
        std::lock_guard lock(m_lock);
        m_text += text;
    }
    bool Contains(const std::string& part) { return Count(part) > 0; }
    // Matches do not overlap, because the search resumes behind each hit: "CPT" in "CPT01CPT02"
    // counts 2. The part must not be empty, since the search advances by its length.
    int Count(const std::string& part) {
        std::lock_guard lock(m_lock);
        int count = 0;
        for (std::size_t at = 0; (at = m_text.find(part, at)) != std::string::npos; at += part.size())
            ++count;
        return count;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

// Wraps the real simulator, so the driver talks to the same instrument as without the log. It owns
// the inner instrument but shares the log, which the fixture keeps reading while the device owns
// this object.
class LoggedInstrument : public LX_41::ISimulatedInstrument {
public:
    LoggedInstrument(std::unique_ptr<LX_41::ISimulatedInstrument> inner, std::shared_ptr<FrameLog> log)
        : m_inner(std::move(inner)), m_log(std::move(log)) {}
    void Write(const std::string& text) override {
        // Logged before it is passed on, so a frame is already in the log when the simulator
        // reacts to it.
        m_log->Add(text);
        m_inner->Write(text);
    }
    void Stop() override { m_inner->Stop(); }

private:
    std::unique_ptr<LX_41::ISimulatedInstrument> m_inner;
    std::shared_ptr<FrameLog> m_log;
};

// Gives two upper-case digits per byte with no separators, the form in which SentToSimulator looks
// for a payload. Byte 0xA5 gives index 10 and then 5, so "A5".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // Without the cast, a char above 0x7F could be negative and index in front of the table.
        out.push_back(digits[std::uint8_t(c) >> 4]);
        out.push_back(digits[std::uint8_t(c) & 15]);
    }
    return out;
}

// Builds a model for the pages' static rules without a driver. Firmware is in hundredths, so 235
// stands for the version written "02.35", and a and b are the two option bytes that SetModel
// writes as flagsA and flagsB.
MiniLXModel Model(int firmware, std::uint8_t a = 0, std::uint8_t b = 0, bool extendedDrain = false) {
    MiniLXModel model;
    model.firmware = firmware;
    model.a = a;
    model.b = b;
    model.extendedDrain = extendedDrain;
    return model;
}

// Tests follow one route: set the model and the live tube, open a page through its action, change
// controls, press OK, then compare Live(), Stored() and the logged frames. The model has to be set
// before open(), as the page reads it when it is shown.
class SettingsPagesTest : public test::MiniLXViewTest {
protected:
    // The simulated MiniLX, the frames it is sent logged.
    void Prepare(LX_41::ViscometerSetup& setup) override {
        setup.simulated = true;
        auto make = MakeSimulatedMiniLX(m_clock);
        // The lambda holds its own copies of the factory and of the log pointer, so it does not
        // depend on the fixture when the device calls it to make the instrument.
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', [make, log = m_frames](LX_41::ISimulatorHost& host) {
            return std::make_unique<LoggedInstrument>(make(host), log);
        });
    }
    // The firmware and option bytes the next page reads.
    void SetModel(const wchar_t* firmware, std::uint8_t a, std::uint8_t b) {
        // All three values change under one lock, so a reader holding the same lock cannot see new
        // firmware with old option bytes.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().firmwareVersion = firmware;
        m_driver->Data().flagsA = a;
        m_driver->Data().flagsB = b;
    }
    // The active page of the settings view the action opens, the view kept in m_view.
    template <class Page, class Action> Page* open() {
        // The qualified name is needed: this template hides the base class's open, which takes the
        // view and the action. The result is null when no view opened or when its active page is
        // of another type, so callers assert it before use.
        m_view = MiniLXViewTest::open<CConfigView, Action>();
        return m_view ? dynamic_cast<Page*>(m_view->ConfigSheet().GetActivePage()) : nullptr;
    }
    // OK waits for the instrument's answer on the GUI thread: virtual time runs on another.
    void pressOK() {
        // Besides the wait, this thread still has queued events after the click, which the next
        // line delivers before the caller checks any result.
        LX_41::test::RunWithVirtualTime(*m_clock, [&] { click(*m_view, ui::IDOK); });
        QApplication::processEvents();
    }
    // A control the page does not have counts as disabled, so a false result alone does not show
    // that the control exists.
    static bool enabled(ui::CWnd& page, int id) {
        ui::CWnd* control = page.GetDlgItem(id);
        return control && control->IsWindowEnabled();
    }
    // As with enabled(), a missing control counts as hidden.
    static bool visible(ui::CWnd& page, int id) {
        ui::CWnd* control = page.GetDlgItem(id);
        return control && control->IsWindowVisible();
    }
    void saveImage(const std::string& name) { MiniLXViewTest::saveImage(*m_view, name); }
    ViscometerSettingsFields Live() {
        // The tube has a lock of its own, apart from the one on Data(). The returned copy is made
        // before the lock is released, so the caller can compare its fields without holding
        // anything.
        std::lock_guard lock(m_driver->Data().tube);
        return m_driver->Data().tube;
    }
    // The tube as stored under the instrument's settings id.
    ViscometerSettingsFields Stored() {
        // Parsing into a fresh ViscometerData means the result comes from the stored text and not
        // from the driver's memory. at() throws if nothing was stored under the id, which fails
        // the test.
        ViscometerData data;
        data.FromText(m_services->stored().at(L"MiniLX" + m_port + L":1"), ViscometerData::kRestoreAll);
        std::lock_guard lock(data.tube);
        return data.tube;
    }
    // The payload's hex must follow the code directly. The log is not cleared between steps, so a
    // matching frame sent earlier in the same test counts too.
    bool SentToSimulator(const char* code, const std::string& payload) {
        return m_frames->Contains(std::string(code) + Hex(payload));
    }

    // Shared with the logging instrument, which keeps its own reference.
    std::shared_ptr<FrameLog> m_frames = std::make_shared<FrameLog>();
    // Replaced by each open(), so page pointers taken from an earlier view must not be used after
    // it.
    CConfigView* m_view = nullptr;
};

// ---- Advanced ----

TEST(AdvancedPageRulesTest, SelectionVentAndOverDrawFollowFirmwareAndOptions) {
    // One model and what the three static rules must answer for it; no window is opened.
    struct Case {
        MiniLXModel model;
        bool selection, vent, percent;
        std::array<int, 2> maximum;
        std::wstring forty; // raw over-draw 40 as shown
    };
    // Neighbouring rows straddle the firmware at which a rule changes: 199/200, 218/219, 232/233.
    // Raw 40 reads "40.0" at 1.99 but "20.0" at 2.00, where one count is half a unit, so the
    // maxima double from 30 and 20 to 60 and 40. Where the over-draw is in percent, raw 40 reads
    // "40" and both maxima are 200.
    const Case cases[] = {
        {Model(199), true, false, false, {30, 20}, L"40.0"},
        {Model(200), true, true, false, {60, 40}, L"20.0"},
        {Model(218, 0x08), false, false, false, {60, 40}, L"20.0"},      // low temperature before 2.19
        {Model(218, 0, 0x01), false, true, false, {60, 40}, L"20.0"},    // optical sensors before 2.19
        {Model(219, 0x08), true, false, false, {60, 40}, L"20.0"},       // from 2.19 only the single bulb
        {Model(219, 0, 0x04), false, true, false, {60, 40}, L"20.0"},
        {Model(232), true, true, false, {60, 40}, L"20.0"},
        {Model(233), true, true, true, {200, 200}, L"40"},
        {Model(233, 0x08), true, false, false, {60, 40}, L"20.0"},
        {Model(235, 0, 0x40), true, true, false, {200, 200}, L"20.0"},  // over-draw in seconds asked for
        {Model(235, 0x08), true, false, false, {200, 200}, L"20.0"},
        {Model(235, 0x08, 0x40), true, false, false, {60, 40}, L"20.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.firmware);
        EXPECT_EQ(CAdvSetup::SelectionAvailable(c.model), c.selection);
        EXPECT_EQ(CAdvSetup::VentDrainAvailable(c.model), c.vent);
        EXPECT_EQ(COverDrawTimesDlg::InPercent(c.model), c.percent);
        EXPECT_EQ(COverDrawTimesDlg::Maximum(c.model), c.maximum);
        // The same raw value in every row, so a different text can come from nothing but the
        // model.
        EXPECT_EQ(COverDrawTimesDlg::Text(c.model, 40), c.forty);
    }
}

TEST_F(SettingsPagesTest, AdvancedSelectionRangeAndForcedValuesFollowTheModel) {
    // selectionMax is the slider's raw range end. The two flags say whether the model offers the
    // selection and the vent drain; what it does not offer must be shown as zero and be saved as
    // zero.
    struct Case {
        const wchar_t* firmware;
        std::uint8_t a;
        int selectionMax;
        bool selection, vent;
    };
    // The first two rows differ in firmware alone and show the range growing from 200 to 600 at
    // 2.11. The third disables both features through an option bit, the fourth loses just the vent
    // drain because its firmware is below 2.00.
    const Case cases[] = {{L"02.10", 0, 200, true, true}, {L"02.11", 0, 600, true, true},
                          {L"02.18", 0x08, 600, false, false}, {L"01.90", 0, 200, true, false}};
    for (const Case& c : cases) {
        // The iterator pair narrows the wide text character by character, which works because each
        // version here is exactly five plain characters.
        SCOPED_TRACE(std::string(c.firmware, c.firmware + 5));
        {
            // Set again for each row, because OK in an earlier row may have zeroed them. After the
            // 02.18 row all three are 0, so without this the 01.90 row would find no 4.3, and its
            // zero vent drain would prove nothing.
            std::lock_guard lock(m_driver->Data().tube);
            m_driver->Data().tube.ventDrainTime = 30;
            m_driver->Data().tube.ventDrainBulbs = 3;
            m_driver->Data().tube.minBulb1Select = 4.3;
        }
        SetModel(c.firmware, c.a, 0);
        CAdvSetup* page = open<CAdvSetup, CAdvConfigAction>();
        ASSERT_TRUE(page);
        auto* selection = page->GetDlgItemAs<ui::CSliderCtrl>(CAdvSetup::kSlider[CAdvSetup::kSelect]);
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->GetRangeMax(), c.selectionMax);
        EXPECT_EQ(enabled(*page, CAdvSetup::kSlider[CAdvSetup::kSelect]), c.selection);
        // A disabled selection reads 0.0 although the tube still holds 4.3 at this point; the live
        // value changes with OK below.
        EXPECT_EQ(page->GetDlgItemText(CAdvSetup::kDisplay[CAdvSetup::kSelect]), c.selection ? L"4.3" : L"0.0");
        EXPECT_EQ(enabled(*page, CAdvSetup::kVentBulb1), c.vent);
        EXPECT_EQ(page->IsDlgButtonChecked(CAdvSetup::kVentBulb2) != 0, c.vent);
        pressOK();
        const ViscometerSettingsFields live = Live();
        EXPECT_DOUBLE_EQ(live.minBulb1Select, c.selection ? 4.3 : 0.0);
        EXPECT_EQ(live.ventDrainTime, c.vent ? 30 : 0);
        EXPECT_EQ(live.ventDrainBulbs, c.vent ? 3 : 0);
    }
}

TEST_F(SettingsPagesTest, AdvancedChangesReachTheSimulatorAndTheStoredSettings) {
    CAdvSetup* page = open<CAdvSetup, CAdvConfigAction>();
    ASSERT_TRUE(page);
    // Setting the position is followed by the scroll message that a drag would send, which is what
    // makes the page take the value. A failed ASSERT_TRUE in here leaves just the lambda, so the
    // test goes on to its later steps.
    const auto move = [&](CAdvSetup::Slider which, int position) {
        auto* slider = page->GetDlgItemAs<ui::CSliderCtrl>(CAdvSetup::kSlider[which]);
        ASSERT_TRUE(slider);
        slider->SetPos(position);
        page->SendMessage(ui::WM_HSCROLL, 0, ui::LPARAM(slider->GetSafeHwnd()));
    };
    // Both of the displays checked below show ten per slider step: position 25 reads 250 and
    // position 2 reads 20.
    move(CAdvSetup::kFill, 25);
    move(CAdvSetup::kPulse, 2);
    move(CAdvSetup::kTubeEmpty, 40);
    EXPECT_EQ(page->GetDlgItemText(CAdvSetup::kDisplay[CAdvSetup::kFill]), L"250");
    EXPECT_EQ(page->GetDlgItemText(CAdvSetup::kDisplay[CAdvSetup::kPulse]), L"20");
    // The times before the dialog opens, to compare with after Cancel.
    const std::array<std::uint8_t, 2> before = Live().overDraw;

    // The over-draw dialog: Cancel keeps the page's times, OK takes the dialog's.
    for (int answer : {ui::IDCANCEL, ui::IDOK}) {
        // Both passes set the spin to 77, so the answer returned alone decides whether the page
        // takes it. The hook has to be in place before the click, which opens the dialog and
        // returns once it has closed.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (auto* spin = request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(COverDrawTimesDlg::kSpin[0]))
                spin->SetPos(77);
            return answer;
        });
        click(*page, CAdvSetup::kOverDraw);
        // Checked on the page's working copy, because OK on the view has not been pressed yet.
        std::lock_guard lock(page->Copy());
        EXPECT_EQ(page->Copy().overDraw[0], answer == ui::IDOK ? 77 : before[0]);
    }
    // Defaults restore the limits but not the over-draw times.
    click(*m_view, 3);
    EXPECT_EQ(page->GetDlgItemText(CAdvSetup::kDisplay[CAdvSetup::kFill]), L"200");
    // Fill is moved again after Defaults so that OK carries a changed value, while the pulse is
    // left alone. The live 10 below, not the 20 shown earlier, therefore shows that the default
    // got through.
    move(CAdvSetup::kFill, 25);
    saveImage("minilx-advanced-en.png");
    pressOK();

    const ViscometerSettingsFields live = Live();
    EXPECT_EQ(live.maxBulb1Fill, 250);
    EXPECT_EQ(live.pullPulseOn, 10);
    EXPECT_EQ(live.overDraw[0], 77);
    // The expected bytes are built from the live settings with Payload's own encoder. This checks
    // that the frame carries the live values, not that the encoding itself is right.
    EXPECT_TRUE(SentToSimulator("CPR", Payload::AdvancedParams(true, live, m_driver->FirmwareHundredths(), true)));
    const ViscometerSettingsFields stored = Stored();
    EXPECT_EQ(stored.maxBulb1Fill, 250);
    EXPECT_EQ(stored.overDraw[0], 77);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(SettingsPagesTest, OverDrawDialogLabelsInRussian) {
    platform::resources::setLanguageOverride("ru");
    // With no option bits this firmware takes the over-draw in percent, hence the "(%)" in the
    // label and the visible note expected below.
    SetModel(L"02.35", 0, 0);
    CAdvSetup* page = open<CAdvSetup, CAdvConfigAction>();
    ASSERT_TRUE(page);
    saveImage("minilx-advanced-ru.png");
    std::wstring label;
    bool noteShown = false;
    // Label and note are read inside the hook because the dialog's window is there just while it
    // runs. They start empty and false, so a dialog that did not open fails the checks after the
    // click.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        label = request.window->GetDlgItemText(COverDrawTimesDlg::kLabel[0]);
        noteShown = request.window->GetDlgItem(COverDrawTimesDlg::kNote)->IsWindowVisible();
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        ui::saveWindowImage(*request.window, ORVANTA_ARTIFACT_DIR "/minilx-overdraw-ru.png");
        return ui::IDCANCEL;
    });
    click(*page, CAdvSetup::kOverDraw);
    EXPECT_EQ(label, L"Колба 1 (%) : ");
    EXPECT_TRUE(noteShown);
}

// ---- Test ----

TEST_F(SettingsPagesTest, TestCountsAndTestsStayConsistentAndReachTheStoredSettings) {
    CTestSetup* page = open<CTestSetup, CTestConfigAction>();
    ASSERT_TRUE(page);
    // Both lambdas capture the page pointer by reference, so they act on the new page after page
    // is assigned again further down.
    const auto spin = [&](int id) { return page->GetDlgItemAs<ui::CSpinButtonCtrl>(id); };
    const auto toggle = [&](int id) {
        // Setting the check mark does not run the page's handler; the click that follows does, and
        // with it the rules that link the boxes.
        page->CheckDlgButton(id, page->IsDlgButtonChecked(id) ? 0 : 1);
        click(*page, id);
    };
    // Raising the required count raises the maximum; lowering the maximum lowers the required.
    spin(CTestSetup::kRequiredSpin)->SetPos(4);
    EXPECT_EQ(spin(CTestSetup::kMaximumSpin)->GetPos(), 4);
    spin(CTestSetup::kMaximumSpin)->SetPos(3);
    EXPECT_EQ(spin(CTestSetup::kRequiredSpin)->GetPos(), 3);

    // At least one test stays on: percent after absolute or RSD, absolute after percent.
    ASSERT_TRUE(page->IsDlgButtonChecked(CTestSetup::kUsePercent));
    toggle(CTestSetup::kUsePercent);
    EXPECT_TRUE(page->IsDlgButtonChecked(CTestSetup::kUseAbsolute));
    EXPECT_TRUE(enabled(*page, CTestSetup::kAbsolute));
    EXPECT_FALSE(enabled(*page, CTestSetup::kPercent));
    // kUseGreater needs RSD together with another test. It becomes available with absolute and RSD
    // both on, and is disabled and cleared once absolute goes off and RSD stands alone.
    toggle(CTestSetup::kUseRsd);
    EXPECT_TRUE(enabled(*page, CTestSetup::kUseGreater));
    page->CheckDlgButton(CTestSetup::kUseGreater, 1);
    toggle(CTestSetup::kUseAbsolute);
    EXPECT_FALSE(enabled(*page, CTestSetup::kUseGreater));
    EXPECT_FALSE(page->IsDlgButtonChecked(CTestSetup::kUseGreater));
    // RSD was the last test on, so switching it off makes the page turn percent back on.
    toggle(CTestSetup::kUseRsd);
    EXPECT_TRUE(page->IsDlgButtonChecked(CTestSetup::kUsePercent));

    // Limits typed as 0 or left empty are stored as their defaults.
    toggle(CTestSetup::kUseRsd);
    // The 0 must come back from storage as 0.35 and the empty RSD limit as 0.1.
    page->SetDlgItemText(CTestSetup::kPercent, L"0");
    page->SetDlgItemText(CTestSetup::kRsd, L"");
    // The absolute test is off here, yet its typed limit is still stored, so it is kept for when
    // the box is ticked again.
    page->SetDlgItemText(CTestSetup::kAbsolute, L"1.5");
    page->CheckRadioButton(CTestSetup::kAlwaysMaximum, CTestSetup::kAny, CTestSetup::kAny);
    saveImage("minilx-test-en.png");
    pressOK();
    DropCriteria drop = Stored().drop;
    EXPECT_EQ(drop.requiredDeterminations, 3);
    EXPECT_EQ(drop.maxDeterminations, 3);
    EXPECT_TRUE(drop.usePercentDifference && drop.useRsd && !drop.useAbsoluteDifference && !drop.useGreater);
    EXPECT_DOUBLE_EQ(drop.maxPercentDifference, 0.35);
    EXPECT_DOUBLE_EQ(drop.maxRsd, 0.1);
    EXPECT_DOUBLE_EQ(drop.maxAbsoluteDifference, 1.5);
    EXPECT_EQ(drop.mode, DropCriteria::kAny);

    // One required determination: nothing to compare, and the maximum is that one.
    platform::resources::setLanguageOverride("ru");
    page = open<CTestSetup, CTestConfigAction>();
    ASSERT_TRUE(page);
    // The maximum goes to 12 first, so the 1 stored below can come just from the page's rule for a
    // single determination and not from a value left over.
    spin(CTestSetup::kMaximumSpin)->SetPos(12);
    spin(CTestSetup::kRequiredSpin)->SetPos(1);
    for (int id : {CTestSetup::kUsePercent, CTestSetup::kUseRsd, CTestSetup::kAny, CTestSetup::kMaximum, CTestSetup::kPercent})
        EXPECT_FALSE(enabled(*page, id)) << id;
    saveImage("minilx-test-ru.png");
    pressOK();
    drop = Stored().drop;
    EXPECT_EQ(drop.requiredDeterminations, 1);
    EXPECT_EQ(drop.maxDeterminations, 1);

    // Defaults: percent 0.35 on successive determinations, two of two.
    page = open<CTestSetup, CTestConfigAction>();
    ASSERT_TRUE(page);
    // Defaults start from the single determination stored above, so the two of two checked below
    // cannot be left over from it.
    click(*m_view, 3);
    pressOK();
    drop = Stored().drop;
    EXPECT_TRUE(drop.usePercentDifference && !drop.useRsd && !drop.useAbsoluteDifference);
    EXPECT_DOUBLE_EQ(drop.maxPercentDifference, 0.35);
    EXPECT_EQ(drop.mode, DropCriteria::kSuccessive);
    EXPECT_EQ(drop.requiredDeterminations, 2);
    EXPECT_EQ(drop.maxDeterminations, 2);
    EXPECT_TRUE(m_services->reports().empty());
}

// Each limit's edit goes with its own box, but the three labels go with the comparison: enabled
// while two or more determinations are required, whichever boxes are on. The maximum brought down to
// one takes the caret to the required count with its digit selected; OK stores and sends nothing.
TEST_F(SettingsPagesTest, TestLimitLabelsFollowTheComparisonAndOKSendsNothing) {
    {
        // Percent and RSD are on and absolute is off, so the first check meets both ticked and
        // unticked boxes. With two required of at most five there is something to compare.
        std::lock_guard lock(m_driver->Data().tube);
        DropCriteria& drop = m_driver->Data().tube.drop;
        drop.usePercentDifference = true;
        drop.useAbsoluteDifference = false;
        drop.useRsd = true;
        drop.useGreater = true;
        drop.requiredDeterminations = 2;
        drop.maxDeterminations = 5;
    }
    CTestSetup* page = open<CTestSetup, CTestConfigAction>();
    ASSERT_TRUE(page);
    // The control ids of one limit: its check box, its edit and the label beside it.
    struct Limit {
        int box, edit, label;
    };
    const Limit limits[] = {{CTestSetup::kUsePercent, CTestSetup::kPercent, CTestSetup::kPercentLabel},
                            {CTestSetup::kUseAbsolute, CTestSetup::kAbsolute, CTestSetup::kAbsoluteLabel},
                            {CTestSetup::kUseRsd, CTestSetup::kRsd, CTestSetup::kRsdLabel}};
    // Reads the boxes as they now stand and derives the rest. With comparison on and absolute
    // unticked, its box and label must be enabled and its edit disabled; with comparison off all
    // three are disabled whatever the box says. The text names the stage in a failure.
    const auto expectLimits = [&](bool compare, const char* when) {
        for (const Limit& limit : limits) {
            const bool on = page->IsDlgButtonChecked(limit.box) != 0;
            EXPECT_EQ(enabled(*page, limit.box), compare) << when << ' ' << limit.box;
            EXPECT_EQ(enabled(*page, limit.edit), compare && on) << when << ' ' << limit.edit;
            EXPECT_EQ(enabled(*page, limit.label), compare) << when << ' ' << limit.label;
        }
        EXPECT_EQ(enabled(*page, CTestSetup::kMaximumLabel), compare) << when;
    };
    expectLimits(true, "shown");
    EXPECT_TRUE(page->IsDlgButtonChecked(CTestSetup::kUseGreater) && enabled(*page, CTestSetup::kUseGreater));

    // Leaves percent as the one test on, so kUseGreater must be cleared as well as disabled.
    page->CheckDlgButton(CTestSetup::kUseRsd, 0);
    click(*page, CTestSetup::kUseRsd);
    expectLimits(true, "RSD off");
    EXPECT_FALSE(page->IsDlgButtonChecked(CTestSetup::kUseGreater) || enabled(*page, CTestSetup::kUseGreater));

    // Pulls the required count down from 2 to 1, which ends the comparison and disables the
    // limits.
    page->GetDlgItemAs<ui::CSpinButtonCtrl>(CTestSetup::kMaximumSpin)->SetPos(1);
    EXPECT_EQ(page->GetDlgItemText(CTestSetup::kRequired), L"1");
    expectLimits(false, "one determination");
    auto* required = page->GetDlgItemAs<ui::CEdit>(CTestSetup::kRequired);
    ASSERT_TRUE(required);
    EXPECT_EQ(page->widget()->focusWidget(), required->widget());
    // Both start at -1, so a call that sets nothing cannot pass for the expected 0 to 1, the span
    // of the single digit "1".
    int start = -1, end = -1;
    required->GetSel(start, end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, 1));

    // Counted before OK, so frames from opening the page or connecting do not matter. The two
    // seconds of virtual time run further down give a delayed frame the chance to appear before
    // the second count.
    const int sent = m_frames->Count("CPT");
    pressOK();
    const DropCriteria drop = Stored().drop;
    EXPECT_EQ(drop.requiredDeterminations, 1);
    EXPECT_EQ(drop.maxDeterminations, 1);
    // Percent is still stored as on: disabling a box for a single determination does not untick
    // it.
    EXPECT_TRUE(drop.usePercentDifference && !drop.useAbsoluteDifference && !drop.useRsd && !drop.useGreater);
    Run(2s);
    EXPECT_EQ(m_frames->Count("CPT"), sent);
    EXPECT_TRUE(m_services->reports().empty());
}

// ---- Wash ----

TEST(WashPageRulesTest, WhatTheModelOffers) {
    struct Case {
        MiniLXModel model;
        bool solventEmpty, pause, bulb2Rinses, skip, solventC;
    };
    // The first two rows straddle 2.27, from which solventEmpty is offered. The rest keep the
    // firmware and change the option bits: each of 0x01 and 0x80 takes away the pause, 0x80 adds
    // the skip, 0x08 takes away the bulb 2 rinses, and 0x20 in the second byte adds solvent C.
    const Case cases[] = {
        {Model(226), false, true, true, false, false},
        {Model(227), true, true, true, false, false},
        {Model(235, 0x01), true, false, true, false, false},        // tray model
        {Model(235, 0x80), true, false, true, true, false},         // multi-temperature
        {Model(235, 0x08, 0x20), true, true, false, false, true},   // low temperature, third solvent
    };
    for (const Case& c : cases) {
        const CWashSetup::Offered offered = CWashSetup::OfferedBy(c.model);
        EXPECT_EQ(offered.solventEmpty, c.solventEmpty);
        EXPECT_EQ(offered.pause, c.pause);
        EXPECT_EQ(offered.bulb2Rinses, c.bulb2Rinses);
        EXPECT_EQ(offered.skip, c.skip);
        EXPECT_EQ(offered.solventC, c.solventC);
    }
}

TEST_F(SettingsPagesTest, WashHidesWhatTheModelLacksStoresItAsZeroAndReachesTheSimulator) {
    // Stays valid for the whole test, because each later SetModel passes the same version text and
    // changes just the option bytes.
    const int firmware = m_driver->FirmwareHundredths();
    std::wstring version;
    {
        std::lock_guard lock(m_driver->Data());
        version = m_driver->Data().firmwareVersion;
    }
    const auto setSpin = [](CWashSetup& page, CWashSetup::Spin which, int position) {
        // A control that is not there is passed over silently; the checks on the live settings
        // after OK then show that the value did not arrive.
        if (auto* spin = page.GetDlgItemAs<ui::CSpinButtonCtrl>(CWashSetup::kSpin[which]))
            spin->SetPos(position);
    };
    // Compares the frame and the stored text with the live settings, then returns those so that
    // each part can check its own values. Stored and live could agree on a wrong value, so the
    // callers' checks are needed too.
    const auto sentAndStored = [&] {
        const ViscometerSettingsFields live = Live();
        EXPECT_TRUE(SentToSimulator("CPW", Payload::WashParams(true, live, firmware, true)));
        const ViscometerSettingsFields stored = Stored();
        EXPECT_EQ(stored.airDry, live.airDry);
        EXPECT_EQ(stored.rinseA, live.rinseA);
        EXPECT_EQ(stored.fillC, live.fillC);
        EXPECT_EQ(stored.skipWash, live.skipWash);
        return live;
    };
    {
        // Nonzero solvent C values, so that the zeros expected after OK are the page's doing and
        // not simply what was there before.
        std::lock_guard lock(m_driver->Data().tube);
        m_driver->Data().tube.rinseC = {2, 2};
        m_driver->Data().tube.fillC = 40;
    }

    // Low temperature without the third solvent: no bulb 2 rinses, no solvent C, even after Defaults.
    SetModel(version.c_str(), 0x08, 0x00);
    CWashSetup* page = open<CWashSetup, CWashConfigAction>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(visible(*page, CWashSetup::kSpin[CWashSetup::kRinseA2]));
    EXPECT_FALSE(visible(*page, CWashSetup::kSolventCFrame));
    EXPECT_FALSE(visible(*page, CWashSetup::kSpin[CWashSetup::kFillC]));
    EXPECT_FALSE(visible(*page, CWashSetup::kSkip));
    EXPECT_TRUE(visible(*page, CWashSetup::kPause));
    // Defaults come before the air dry change; the other way round they could overwrite the 400.
    click(*m_view, 3);
    setSpin(*page, CWashSetup::kAirDry, 400);
    saveImage("minilx-wash-lt-en.png");
    pressOK();
    ViscometerSettingsFields live = sentAndStored();
    EXPECT_EQ(live.airDry, 400);
    EXPECT_EQ(live.rinseA[1], 0);
    EXPECT_EQ(live.rinseC, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(live.fillC, 0);

    // Multi-temperature with three solvents: the skip instead of the pause, solvent C shown.
    {
        // The next model has no pause box, so a true value set here must come out false after OK,
        // although the user cannot see or change it.
        std::lock_guard lock(m_driver->Data().tube);
        m_driver->Data().tube.pauseBeforeWash = true;
    }
    platform::resources::setLanguageOverride("ru");
    SetModel(version.c_str(), 0x80, 0x20);
    page = open<CWashSetup, CWashConfigAction>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(visible(*page, CWashSetup::kPause));
    EXPECT_TRUE(visible(*page, CWashSetup::kSolventCFrame));
    setSpin(*page, CWashSetup::kRinseA2, 3);
    setSpin(*page, CWashSetup::kFillC, 50);
    page->CheckDlgButton(CWashSetup::kSkip, 1);
    saveImage("minilx-wash-ru.png");
    pressOK();
    live = sentAndStored();
    EXPECT_EQ(live.rinseA[1], 3);
    EXPECT_EQ(live.fillC, 50);
    EXPECT_TRUE(live.skipWash);
    EXPECT_FALSE(live.pauseBeforeWash);
    EXPECT_TRUE(m_services->reports().empty());
}

// ---- Wash tube service ----

TEST_F(SettingsPagesTest, PurgeLinesAreAMaskAndNoneIsRefusedWithTheDialogLeftOpen) {
    // lineC says whether the dialog is given a third line, and checked holds the state the hook
    // puts into each box.
    struct Case {
        bool lineC;
        std::array<int, 3> checked;
        int lines; // 0: refused, then cancelled
    };
    // The three lines count 1, 2 and 4, so the first and third give 1 + 4 = 5 and the second alone
    // gives 2. In the third row the same two ticks give 1, because the third line is not offered.
    const Case cases[] = {
        {true, {1, 0, 1}, 5},
        {true, {0, 1, 0}, 2},
        {false, {1, 0, 1}, 1}, // no third line: C is hidden and never part of the mask
        {true, {0, 0, 0}, 0},
    };
    // Must outlive every DoModal below, as the dialog is created here directly and not by an
    // action that opens a view.
    ModuleResourceScope resources;
    for (const Case& c : cases) {
        std::vector<std::wstring> boxes;
        bool hiddenC = false;
        // One hook answers both the dialog and the message box raised by a refused OK, told apart
        // by the request's kind.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox)
                return boxes.push_back(request.text), ui::IDOK;
            // A later round means that OK did not close the dialog, so this proves it stayed open
            // and also ends the loop.
            if (request.round > 0)
                return ui::IDCANCEL;
            hiddenC = !request.window->GetDlgItem(PurgeLineSelect::kLine[2])->IsWindowVisible();
            // The third box is ticked even while hidden, to show that the mask is taken from the
            // lines offered and not from the check marks alone.
            for (std::size_t i = 0; i < 3; ++i)
                request.window->CheckDlgButton(PurgeLineSelect::kLine[i], c.checked[i]);
            return ui::IDOK;
        });
        PurgeLineSelect select(c.lineC, nullptr);
        const auto answer = select.DoModal();
        EXPECT_EQ(hiddenC, !c.lineC);
        // The refused row ends through the hook's Cancel in the second round, with no lines and
        // exactly one message box.
        EXPECT_EQ(answer, c.lines ? ui::IDOK : ui::IDCANCEL);
        EXPECT_EQ(select.Lines(), c.lines);
        EXPECT_EQ(boxes.size(), c.lines ? 0u : 1u);
    }
}

TEST_F(SettingsPagesTest, AWashRunsFromThePageHoldsTheViewOpenAndItsAbortEndsIt) {
    SetModel(L"02.35", 0, 0); // a cup model, not a polymer one
    CWashTube* page = open<CWashTube, CWashSvcAction>();
    ASSERT_TRUE(page);
    EXPECT_EQ(m_view->Button(ui::IDOK).GetWindowText(), L"D&one");
    EXPECT_FALSE(m_view->Button(ui::IDCANCEL).IsWindowVisible());
    EXPECT_FALSE(visible(*page, CWashTube::kEvacuate)); // not a polymer model
    EXPECT_EQ(page->GetDlgItemText(CWashTube::kStatus), L"Ready to wash");
    EXPECT_TRUE(enabled(*page, CWashTube::kBeginWash));
    page->CheckDlgButton(CWashTube::kBypass, 1);
    click(*page, CWashTube::kBypass);
    EXPECT_TRUE(visible(*page, CWashTube::kWarning));
    saveImage("minilx_wash_tube.en.png");

    // The same button starts the wash and then aborts it, so its caption tells which of the two
    // the next click does.
    click(*page, CWashTube::kBeginWash);
    EXPECT_TRUE(page->Running());
    EXPECT_EQ(page->GetDlgItemText(CWashTube::kBeginWash), L"&Abort");
    EXPECT_FALSE(enabled(*page, CWashTube::kPurge));
    EXPECT_FALSE(enabled(*page, CWashTube::kBypass));
    // Waits until the status has left both its idle text and the empty one, so that the abort
    // below meets a wash that is really under way.
    ASSERT_TRUE(Run(20s, [&] { return !page->GetDlgItemText(CWashTube::kStatus).empty() &&
                                      page->GetDlgItemText(CWashTube::kStatus) != L"Ready to wash"; }));
    // Neither the frame nor "D&one" closes the view while the wash runs.
    EXPECT_EQ(m_view->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 1);
    click(*m_view, ui::IDOK);
    EXPECT_TRUE(m_view->IsWindow());
    // The click on OK was turned away before anything was saved.
    EXPECT_TRUE(m_services->stored().empty());

    click(*page, CWashTube::kBeginWash); // "&Abort"
    // The view's timer message is sent by hand on each poll, so the page follows the wash while
    // virtual time runs. Both conditions are needed: the run has ended and the status text has
    // caught up.
    ASSERT_TRUE(Run(60s, [&] {
        m_view->SendMessage(ui::WM_TIMER, CWashSvcVw::kTimer, 0);
        return !page->Running() && page->GetDlgItemText(CWashTube::kStatus) == L"Ready to wash";
    }));
    EXPECT_EQ(page->GetDlgItemText(CWashTube::kBeginWash), L"&Begin Wash");
    {
        std::lock_guard lock(m_driver->Data());
        // The service action's hold must be released after an abort, or the instrument would still
        // count as busy.
        EXPECT_EQ(m_driver->Data().busy[CMiniLXAction::kServiceAction], 0);
    }
    EXPECT_EQ(m_view->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 0);
    click(*m_view, ui::IDOK);
    // With the wash over, the same button now goes through and stores the settings under the
    // instrument's id.
    EXPECT_EQ(m_services->stored().count(L"MiniLX" + m_port + L":1"), 1u);
}

TEST_F(SettingsPagesTest, AnEvacuationThatCannotStartLeavesThePageUsableAndClosable) {
    // The polymer flag is what brings the evacuate button onto the page; the test before this one
    // has it hidden.
    SetModel(L"02.35", C_Viscometer::kFlagAPolymer, 0);
    CWashTube* page = open<CWashTube, CWashSvcAction>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(visible(*page, CWashTube::kEvacuate));
    {
        std::lock_guard lock(m_driver->Data());
        // Marks the instrument as held by a different action, which makes the evacuation fail to
        // start.
        m_driver->Data().busy[CMiniLXAction::kSensorTraining] = 1; // someone else holds the instrument
    }
    click(*page, CWashTube::kEvacuate);
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(page->GetDlgItemText(CWashTube::kEvacuate), L"&Evacuate Cup");
    // Still enabled, because the page has not yet looked at the instrument again. The timer
    // message below makes it notice the other holder, and then the button goes off.
    EXPECT_TRUE(enabled(*page, CWashTube::kBeginWash));
    EXPECT_TRUE(m_services->reports().empty());
    m_view->SendMessage(ui::WM_TIMER, CWashSvcVw::kTimer, 0);
    EXPECT_EQ(page->GetDlgItemText(CWashTube::kStatus), L"Tube in use...");
    EXPECT_FALSE(enabled(*page, CWashTube::kBeginWash));
    // The instrument is busy, but not through this page, so the close is allowed.
    EXPECT_EQ(m_view->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 0);
    {
        std::lock_guard lock(m_driver->Data());
        // Released before the second page opens, which would otherwise find the tube in use.
        m_driver->Data().busy[CMiniLXAction::kSensorTraining] = 0;
    }
    platform::resources::setLanguageOverride("ru");
    // The first view has to go before the page is opened again in Russian. Until open() returns,
    // page and m_view point to destroyed windows.
    m_view->GetParentFrame()->DestroyWindow();
    page = open<CWashTube, CWashSvcAction>();
    ASSERT_TRUE(page);
    saveImage("minilx_wash_tube.ru.png");
}

TEST_F(SettingsPagesTest, TheWashServiceOpensOnlyForAUserAtItsLevel) {
    // Level 0 is below what the wash service asks for.
    m_services->level = 0;
    int boxes = 0;
    // Counts the boxes and answers each with OK, so the refusal does not wait for a user.
    ui::ScopedModalHook hook([&](ui::ModalRequest&) { return ++boxes, ui::IDOK; });
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((open<CWashTube, CWashSvcAction>()), nullptr);
    EXPECT_EQ(boxes, 1);
}

} // namespace
} // namespace MINI_LX
