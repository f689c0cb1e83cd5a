// The service windows over a driver double whose status the tests set: the Service menu and the
// views for service users only, what each page queues and with which contexts, and the reference
// temperature rule. The procedures themselves run against the emulator in the end-to-end tests.

#include "tlx60gui/MaintenanceActions.h"
#include "tlx60gui/ServicePages.h"

#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/Action.h"
#include "framework/IAction.h"
#include "framework/ICommandClient.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IControlSource.h"
#include "framework/IInstrumentCommand.h"
#include "kincore/tests/KVTestDoubles.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "platform/system/tests/UserLocaleScope.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalHook.h"
#include "viscocommon/InvalidException.h"

#include "ModuleTestDoubles.h"

#include <gtest/gtest.h>

#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ui = platform::ui;

namespace {

// The driver double with a status the test sets, its busy flags, its temperature unit, its firmware
// version and its control mode. It can refuse every command at once, and hold a page's setting of a
// busy flag until the flag has been cleared (a sequence that ended before the page got on: what a
// loaded machine may do).
class ServiceDriver : public moduletest::CountingInstrument, public ORVANTA_CMN::IControlSource {
public:
    // Starts from the base's signature and replaces the firmware version alone, so a test that
    // changes `firmware` leaves the rest of the instrument's identity as it was.
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override {
        ORVANTA_CMN::InstrumentSignature signature = CountingInstrument::instrumentSignature();
        signature.firmwareVersion = firmware;
        return signature;
    }
    bool isRemote() const override { return remote; }
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override {
        return status;
    }
    // The mask keeps the index inside the two flags: elements 0 and 1 each have their own, and a
    // higher number would fold back onto one of them. The read takes no lock, which is why the
    // flags are atomic.
    bool busy(std::uint8_t element) const override { return busyFlags[element & 1]; }
    // With the hold on, a call that sets the flag waits for another thread to clear it and then
    // writes true all the same, so the late set lands on top of the clear. Example: set(true)
    // notes 0 clears and waits, set(false) makes it 1 and notifies, and the first call wakes and
    // leaves the flag true.
    void setBusyFlag(bool flag, std::uint8_t element) override {
        std::unique_lock lock(m_mutex);
        if (flag && holdBusyUntilCleared) {
            // The wait compares a count and not the flag, because the flag may be false already on
            // entry. A clear that came before this line does not end the wait; the call then goes
            // on after 3 seconds, so a test cannot hang here.
            const int cleared = m_clears;
            m_changed.wait_for(lock, std::chrono::seconds(3), [&] { return m_clears != cleared; });
        }
        if (!flag)
            ++m_clears;
        busyFlags[element & 1] = flag;
        m_changed.notify_all();
    }
    // A command is dropped without an answer, so a sequence that waits for one runs until it is
    // aborted. With `refuseCommands` on, the client hears of the refusal before this call returns.
    // A null command, or one without a client, is passed over.
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override {
        if (refuseCommands && command && command->commandClient())
            command->commandClient()->refused(
                std::make_exception_ptr(std::runtime_error("refused by the test")));
    }
    ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t) const override { return units; }

    // Tests replace the whole object, for example by an `UnhomedStatus`. A caller that already
    // holds the old status keeps it alive through its own pointer, and a page sees the new one
    // when it asks again.
    std::shared_ptr<kvtest::FakeStatus> status = std::make_shared<kvtest::FakeStatus>();
    std::atomic<bool> busyFlags[2] = {false, false};
    ORVANTA_CMN::TemperatureUnits units = ORVANTA_CMN::TemperatureCelsius;
    std::atomic<bool> refuseCommands{false};
    // Not atomic, unlike the flags around it: set it before a sequence starts, not while one may
    // be calling `setBusyFlag`.
    bool holdBusyUntilCleared = false;
    std::atomic<double> firmware{1.19};
    std::atomic<bool> remote{true};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_clears = 0;
};

class ServiceInstrument : public moduletest::Instrument {
public:
    // Hands out a reference to the member, so views and sequences that use the driver must end
    // before this object does.
    KV_COMMON::IKinematicInstrument& kinematicInstrument() override { return service; }
    std::wstring getDisplayName() override { return L"sCOM1 0h"; }
    ServiceDriver service;
};

// A tray that has not been homed.
struct UnhomedStatus : kvtest::FakeStatus {
    // The answer is the same for both tubes; the rest of the status comes from `FakeStatus`.
    bool trayPositionInitialized(std::uint8_t) const override { return false; }
};

// Walks the indexes from 0 until the factory throws `InvalidException`, which is the only normal
// way out of the loop. An empty result therefore means that index 0 was refused already. Another
// exception type is not caught and fails the test.
std::vector<std::wstring> serviceMenu(ServiceInstrument& instrument) {
    std::vector<std::wstring> names;
    for (int index = 0;; ++index) {
        std::unique_ptr<Action> action;
        try {
            action.reset(TLX60GUI::createServiceAction(instrument, index));
        } catch (const InvalidException&) {
            return names;
        }
        names.push_back(action->getName() + L" : " + action->getDescription());
    }
}

// Each test starts at security level 100, with a remote instrument on firmware 1.19 and one frame
// at most. Tests change the security level or the driver's fields and then open a view or refresh
// a page, so that the page reads the new values.
class ServiceViewsTest : public guitest::MainWindowTest {
protected:
    void TearDown() override {
        // The window goes first and the queue is pumped next, so that work posted by the closing
        // view runs while `instrument`, a member of this fixture, still exists.
        if (m_frame)
            m_frame->DestroyWindow();
        guitest::pumpFor(std::chrono::milliseconds(50));
        MainWindowTest::TearDown();
    }

    // The view in a frame of its own; null when it refused to open.
    template <class View> View* open() {
        m_frame = new CChildFrame(-1, 0, true);
        if (!m_frame->LoadFrame(129, ui::WS_OVERLAPPEDWINDOW, ui::AfxGetMainWnd()))
            return nullptr;
        auto* view = new View(instrument);
        // Until `Create` succeeds the view belongs to this function, which must delete it.
        // Afterwards nothing here deletes it; it goes with its frame. Clearing `m_frame` on
        // failure keeps `TearDown` from destroying the frame a second time.
        if (!view->Create(m_frame)) {
            delete view;
            m_frame->DestroyWindow();
            m_frame = nullptr;
            return nullptr;
        }
        m_frame->setActiveView(view);
        m_frame->RecalcLayout();
        m_frame->ActivateFrame();
        return view;
    }

    // Page i of the view, shown (its controls made).
    template <class Page> Page& page(TLX60::CServiceView& view, int i) {
        view.SetActivePage(i);
        // A wrong index or page type throws here and fails the test at once, where a pointer cast
        // would hand back null.
        return dynamic_cast<Page&>(*view.Pages().at(i));
    }

    // Gives each queued step as its name and context, such as "Wash Tube Action [1]", in queue
    // order. The page keeps its last sequence after it has ended or been aborted, so this tells
    // what was started last and not what is running; `isBusy` answers that.
    static std::vector<std::wstring> sequence(const TLX60::CServicePage& page) {
        std::vector<std::wstring> names;
        for (const auto& queued : page.lastSequence())
            names.push_back(queued.action->description().name + L" [" + queued.context + L"]");
        return names;
    }

    guitest::FakeSecurity security{100};
    ServiceInstrument instrument;
    CChildFrame* m_frame = nullptr;
};

TEST_F(ServiceViewsTest, TheServiceMenuIsForServiceUsersOnly) {
    const std::vector<std::wstring> entries{L"Wash Tubes Service : Wash viscometer tube",
                                            L"Temperature Calibration Service : Temperature Calibration",
                                            L"Train Sensors Service : Train viscometer tube sensors",
                                            L"Adjust Vacuum Pressure Service : Adjust Vacuum/Pressure",
                                            L"Motor Control Service : Motor Control"};
    EXPECT_EQ(serviceMenu(instrument), entries);
    // 99 is the case that matters most: one below the 100 at which the menu was complete above.
    for (int level : {10, 50, 99}) {
        security.level = level;
        EXPECT_TRUE(serviceMenu(instrument).empty()) << level;
    }
}

TEST_F(ServiceViewsTest, AViewRefusesToOpenBelowServiceLevel) {
    security.level = 50;
    int boxes = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // The comparison adds 1 for a message box and 0 for another kind of modal window.
        // Answering in the hook keeps the test from waiting for a user.
        boxes += request.kind == ui::ModalKind::MessageBox;
        return ui::IDOK;
    });
    EXPECT_EQ(open<TLX60::CWashServiceView>(), nullptr);
    EXPECT_EQ(boxes, 1);

    security.level = 100;
    auto* view = open<TLX60::CWashServiceView>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Titles(), (std::vector<std::wstring>{L"Tube 1", L"Tube 2"}));
    // Still the one box from the refusal: opening at level 100 shows none.
    EXPECT_EQ(boxes, 1);

    // The user changes while the window is open: the page no longer offers the wash.
    auto& wash = page<TLX60::CWashTubePage>(*view, 0);
    EXPECT_TRUE(wash.GetDlgItem(TLX60::CWashTubePage::kBeginId)->IsWindowEnabled());
    security.level = 50;
    // The test refreshes the page itself, so the check below does not depend on when the page
    // would next do so.
    wash.RefreshControls();
    EXPECT_FALSE(wash.GetDlgItem(TLX60::CWashTubePage::kBeginId)->IsWindowEnabled());
}

TEST_F(ServiceViewsTest, TheReferenceTemperatureMustLieWithinTenDegreesCelsiusOfTheTarget) {
    // Target 40 °C.
    const struct {
        // The window is 40 ± 10 °C, and 50.000 passes, so its upper end is included. In Fahrenheit
        // the typed value is converted first: 122.000 °F is exactly 50 °C and passes, while
        // 122.100 °F is about 50.06 °C and fails. In the comma rows, "50,001" cut off at the comma
        // would read as 50 and be accepted, so its refusal shows that the decimals were read.
        ORVANTA_CMN::TemperatureUnits units;
        const char* locale;
        const wchar_t* typed;
        bool accepted;
    } cases[] = {
        {ORVANTA_CMN::TemperatureCelsius, "C", L"50.000", true},
        {ORVANTA_CMN::TemperatureCelsius, "C", L"50.001", false},
        {ORVANTA_CMN::TemperatureCelsius, "C", L"29.999", false},
        {ORVANTA_CMN::TemperatureFahrenheit, "C", L"122.000", true},
        {ORVANTA_CMN::TemperatureFahrenheit, "C", L"122.100", false},
        // The user's decimal comma is the decimal point, not the end of the number.
        {ORVANTA_CMN::TemperatureCelsius, platform::numbers::test::kDecimalCommaLocale, L"50,001", false},
        {ORVANTA_CMN::TemperatureCelsius, platform::numbers::test::kDecimalCommaLocale, L"49,5", true},
    };
    for (const auto& c : cases) {
        // Copies the wide text character by character into a narrow string, which is enough
        // because the cases hold only digits, points and commas.
        SCOPED_TRACE(std::string(c.typed, c.typed + wcslen(c.typed)) + " " + c.locale);
        // Locale and units are in place before the view opens and stay until the end of this
        // round, after the window has been destroyed.
        const platform::numbers::test::UserLocaleScope locale(c.locale);
        instrument.service.units = c.units;
        std::vector<std::wstring> boxes;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            boxes.push_back(request.text);
            return ui::IDOK;
        });
        auto* view = open<TLX60::CTemperatureCalibrationView>();
        ASSERT_TRUE(view);
        auto& calibration = page<TLX60::CTemperatureCalibrationPage>(*view, 0);
        calibration.GetDlgItem(TLX60::CTemperatureCalibrationPage::kReferenceId)->SetWindowText(c.typed);
        calibration.PressButton(TLX60::CTemperatureCalibrationPage::kCalibrateId);
        // On acceptance three things must agree: the page is busy, its one step carries context 0
        // for the first tube, and the driver's flag for that tube is set. On refusal the page
        // shows the one message and starts nothing.
        if (c.accepted) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(calibration.isBusy());
            EXPECT_EQ(sequence(calibration),
                      (std::vector<std::wstring>{L"Temperature Calibration Action [0]"}));
            EXPECT_TRUE(instrument.service.busy(0));
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0],
                      L"The reference temperature must be within ±10°C of the calibration temperature.");
            EXPECT_FALSE(calibration.isBusy());
        }
        // The flag is checked with no pumping in between, so `shutDown` itself must have released
        // the tube by the time it returns. The next round relies on that, since all rounds share
        // one driver.
        calibration.shutDown();
        EXPECT_FALSE(instrument.service.busy(0));
        m_frame->DestroyWindow();
        m_frame = nullptr;
        guitest::pumpFor(std::chrono::milliseconds(20));
    }
}

// Clear Current Offset while a calibration runs: from firmware 1.05 on it aborts the calibration
// before it asks, and only Yes clears the offset; before 1.05 it is off and does nothing.
TEST_F(ServiceViewsTest, ClearCurrentOffsetDuringACalibrationAbortsItFromFirmware105) {
    using Page = TLX60::CTemperatureCalibrationPage;
    // 1.04 and 1.05 lie on either side of the limit. The answer Yes in the 1.04 row must have no
    // effect, as the question is never asked there.
    const struct {
        double firmware;
        int answer; // to the question, when it is asked
        bool asked;
        std::vector<std::wstring> sequence; // the page's sequence afterwards
    } cases[] = {
        {1.04, ui::IDYES, false, {L"Temperature Calibration Action [0]"}},
        {1.05, ui::IDNO, true, {L"Temperature Calibration Action [0]"}},
        {1.05, ui::IDYES, true, {L"Clear Temperature Offset Action [0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.firmware) + (c.answer == ui::IDYES ? " yes" : " no"));
        // Set before the view opens, so that the page sees this version from the start.
        instrument.service.firmware = c.firmware;
        auto* view = open<TLX60::CTemperatureCalibrationView>();
        ASSERT_TRUE(view);
        auto& calibration = page<Page>(*view, 0);
        calibration.GetDlgItem(Page::kReferenceId)->SetWindowText(L"40.000");
        calibration.PressButton(Page::kCalibrateId);
        // The double never answers: the calibration runs until it is aborted.
        ASSERT_TRUE(calibration.isBusy());
        calibration.RefreshControls();
        EXPECT_FALSE(calibration.GetDlgItem(Page::kCalibrateId)->IsWindowEnabled());
        // While a calibration runs, Calibrate is off on both versions, but Clear stays on from
        // 1.05, since there it serves to abort the calibration. The row and this comparison use
        // the same literal, so 1.05 compares as equal without a rounding problem.
        EXPECT_EQ(calibration.GetDlgItem(Page::kClearId)->IsWindowEnabled(), c.firmware >= 1.05);

        std::vector<ui::ModalRequest> asked;
        {
            ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
                // The calibration has ended before the question.
                EXPECT_FALSE(calibration.isBusy());
                EXPECT_FALSE(instrument.service.busy(0));
                asked.push_back(request);
                return c.answer;
            });
            // The click is sent to the page directly and not through the button, so that it
            // arrives at 1.04 too, where the button is off. That shows the handler itself does
            // nothing there, not merely that the button is grey.
            calibration.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(Page::kClearId, ui::BN_CLICKED), 0);
        }
        // Must be an ASSERT: the lines below read `asked[0]`, which does not exist when the list
        // is empty.
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(
                asked[0].text,
                L"Are you sure you want to clear the current temperature offset? This temperature will be "
                L"removed from the multi-temperature settings for all methods and stored sample test "
                L"actions associated with this bath.");
            // The second button, No, is the default, so pressing Enter by habit does not clear the
            // offset.
            EXPECT_EQ(asked[0].flags, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
        }
        // After No this still lists the calibration, although it has been aborted, because nothing
        // newer was started. The `isBusy` checks below tell the two states apart.
        EXPECT_EQ(sequence(calibration), c.sequence);
        if (c.firmware < 1.05) {
            EXPECT_TRUE(calibration.isBusy()) << "the calibration goes on";
        } else if (c.answer == ui::IDYES) {
            // Busy again, but now with the clearing: the hook saw the page idle just before, so
            // the calibration is not what keeps it busy. Both buttons are off, since a clearing
            // cannot be interrupted by another one.
            EXPECT_TRUE(calibration.isBusy());
            EXPECT_TRUE(instrument.service.busy(0));
            EXPECT_FALSE(calibration.GetDlgItem(Page::kCalibrateId)->IsWindowEnabled());
            EXPECT_FALSE(calibration.GetDlgItem(Page::kClearId)->IsWindowEnabled());
        } else {
            // Aborted, and nothing started in its place.
            EXPECT_FALSE(calibration.isBusy());
            EXPECT_FALSE(instrument.service.busy(0));
        }
        calibration.shutDown();
        m_frame->DestroyWindow();
        m_frame = nullptr;
        // Waits until the old frame is really gone, so that the next round opens its view with no
        // child window left over.
        guitest::pumpUntil([&] { return childCount() == 0; });
    }
}

// An instrument under local control: both buttons off and "Local Mode" shown, also while a
// calibration runs, whatever the firmware.
TEST_F(ServiceViewsTest, ALocalInstrumentOffersNeitherCalibrationNorClearing) {
    using Page = TLX60::CTemperatureCalibrationPage;
    for (const double firmware : {1.04, 1.05}) {
        SCOPED_TRACE(firmware);
        instrument.service.firmware = firmware;
        // The previous round left the instrument local, so this must be put back before the view
        // opens.
        instrument.service.remote = true;
        auto* view = open<TLX60::CTemperatureCalibrationView>();
        ASSERT_TRUE(view);
        auto& calibration = page<Page>(*view, 0);
        // Reads both buttons anew at each call, as the pair Calibrate, Clear.
        const auto offered = [&] {
            return std::pair{calibration.GetDlgItem(Page::kCalibrateId)->IsWindowEnabled(),
                             calibration.GetDlgItem(Page::kClearId)->IsWindowEnabled()};
        };
        // Clear is on at 1.04 as well while the page is idle; below 1.05 it is only a running
        // calibration that turns it off.
        EXPECT_EQ(offered(), std::pair(true, true));

        instrument.service.remote = false;
        calibration.RefreshControls();
        EXPECT_EQ(offered(), std::pair(false, false));
        EXPECT_EQ(calibration.GetDlgItemText(TLX60::CServicePage::kStatusId), L"Local Mode");

        // Taken to local control while a calibration runs.
        instrument.service.remote = true;
        // Remote control must be back, and the page must know it, before Calibrate can be pressed.
        calibration.RefreshControls();
        calibration.GetDlgItem(Page::kReferenceId)->SetWindowText(L"40.000");
        calibration.PressButton(Page::kCalibrateId);
        ASSERT_TRUE(calibration.isBusy());
        instrument.service.remote = false;
        calibration.RefreshControls();
        EXPECT_EQ(offered(), std::pair(false, false));
        EXPECT_EQ(calibration.GetDlgItemText(TLX60::CServicePage::kStatusId), L"Local Mode");

        calibration.shutDown();
        m_frame->DestroyWindow();
        m_frame = nullptr;
        guitest::pumpUntil([&] { return childCount() == 0; });
    }
}

TEST_F(ServiceViewsTest, TheReferenceBoxTakesZeroTo155DegreesCelsius) {
    auto* view = open<TLX60::CTemperatureCalibrationView>();
    ASSERT_TRUE(view);
    auto& calibration = page<TLX60::CTemperatureCalibrationPage>(*view, 1);
    // The keys go to the Qt widget one by one, so that each passes the box's own check as a user's
    // typing would.
    QWidget* box = calibration.GetDlgItem(TLX60::CTemperatureCalibrationPage::kReferenceId)->widget();
    // A key is dropped when the text it would make lies outside 0 to 155. "155.001" loses its last
    // 1, since 155.00 is still allowed. For "-5" the minus stands, as it may yet become -0, but
    // the 5 is dropped; "-0.000" equals zero and stays whole. "1234" stops at 123.
    const struct {
        const char* typed;
        const wchar_t* shown;
    } cases[] = {{"155", L"155"},  {"155.001", L"155.00"}, {"-5", L"-"},
                 {"-0.5", L"-0."}, {"-0.000", L"-0.000"},  {"1234", L"123"}};
    for (const auto& c : cases) {
        // Emptied first, because the keys would otherwise add to what the previous case left.
        calibration.GetDlgItem(TLX60::CTemperatureCalibrationPage::kReferenceId)->SetWindowText(L"");
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(calibration.GetDlgItemText(TLX60::CTemperatureCalibrationPage::kReferenceId), c.shown)
            << c.typed;
    }
}

TEST_F(ServiceViewsTest, SensorTrainingRunsItsStepsInOrder) {
    // The two boxes act independently: prewash adds the wash after homing, and trip points only
    // drops the training step but keeps the wash. Homing comes first and the tray positioning
    // directly before the trip points in each case.
    const struct {
        bool prewash;
        bool tripPointsOnly;
        std::vector<std::wstring> steps;
    } cases[] = {
        {true,
         false,
         {L"Home Tray Action [1]", L"Wash Tube Action [1]", L"Train Sensors Action [1]",
          L"Tray Position Action [1, 1, 0]", L"Set Sensor Trip Points Action [1, 1]"}},
        {false,
         false,
         {L"Home Tray Action [1]", L"Train Sensors Action [1]", L"Tray Position Action [1, 1, 0]",
          L"Set Sensor Trip Points Action [1, 1]"}},
        {true,
         true,
         {L"Home Tray Action [1]", L"Wash Tube Action [1]", L"Tray Position Action [1, 1, 0]",
          L"Set Sensor Trip Points Action [1, 1]"}},
    };
    auto* view = open<TLX60::CTrainSensorsView>();
    ASSERT_TRUE(view);
    auto& training = page<TLX60::CTrainSensorsPage>(*view, 1);
    for (const auto& c : cases) {
        // The same page serves all cases, so both boxes are set each time and nothing carries over
        // from the case before.
        training.CheckDlgButton(TLX60::CTrainSensorsPage::kPrewashId, c.prewash);
        training.CheckDlgButton(TLX60::CTrainSensorsPage::kTripPointsOnlyId, c.tripPointsOnly);
        training.PressButton(TLX60::CTrainSensorsPage::kStartId);
        EXPECT_EQ(sequence(training), c.steps);
        EXPECT_TRUE(training.isBusy());
        EXPECT_EQ(training.GetDlgItemText(TLX60::CTrainSensorsPage::kStartId), L"&Abort");
        EXPECT_FALSE(training.GetDlgItem(TLX60::CTrainSensorsPage::kPrewashId)->IsWindowEnabled());
        training.shutDown();
        // The label returns to "&Start" only once messages have been handled, so the next press
        // must wait for it; the same button would otherwise still mean Abort.
        ASSERT_TRUE(guitest::pumpUntil(
            [&] { return training.GetDlgItemText(TLX60::CTrainSensorsPage::kStartId) == L"&Start"; }));
        EXPECT_FALSE(instrument.service.busy(1));
    }
    // The washing step uses the default wash parameters.
    auto* wash = dynamic_cast<ORVANTA_CMN::IConfigurable*>(training.lastSequence()[1].action.get());
    ASSERT_TRUE(wash);
    EXPECT_EQ(wash->getConfigParameter(L"Use Default Params", 0)->toString(L""), L"True");
}

TEST_F(ServiceViewsTest, ThePowerLevelIsForServiceUsersAndStaysWithItsTube) {
    auto* view = open<TLX60::CTrainSensorsView>();
    ASSERT_TRUE(view);
    auto& first = page<TLX60::CTrainSensorsPage>(*view, 0);
    auto& second = page<TLX60::CTrainSensorsPage>(*view, 1);
    EXPECT_TRUE(first.GetDlgItem(TLX60::CTrainSensorsPage::kPowerLevelId)->IsWindowVisible());
    // Only the tube's sensors show: three on tube 1, four on tube 2.
    EXPECT_TRUE(first.GetDlgItem(TLX60::CTrainSensorsPage::kFirstLearnedId + 2)->IsWindowVisible());
    EXPECT_FALSE(first.GetDlgItem(TLX60::CTrainSensorsPage::kFirstLearnedId + 3)->IsWindowVisible());
    EXPECT_TRUE(second.GetDlgItem(TLX60::CTrainSensorsPage::kFirstLearnedId + 3)->IsWindowVisible());

    // Reads the level from the training action that the page holds, not from a control, so it
    // shows what a training would really use.
    const auto power = [](TLX60::CTrainSensorsPage& page) {
        return dynamic_cast<ORVANTA_CMN::IConfigurable&>(*page.trainAction())
            .getConfigParameter(L"PowerLevel", 0)
            ->toString(L"");
    };
    // Kept as it is found and compared with itself later, so the test does not depend on the
    // default for the second tube.
    const std::wstring secondBefore = power(second);
    std::wstring shown;
    {
        // The hook runs while the dialog's controls exist, in place of the user: it types into the
        // box and closes with OK, which makes the page take over the last text, 50.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            ui::CWnd* box = request.window->GetDlgItem(TLX60GUI::SetPowerLevelDlg::kLevelId);
            shown = box->GetWindowText();
            // Nothing at or below 0, nothing of 10001 or more.
            box->SetWindowText(L"");
            QTest::keyClicks(box->widget(), "0");
            EXPECT_EQ(box->GetWindowText(), L"");
            // Five of the zeros and ones fit, giving 10000; the last zero would make 100000 and is
            // dropped.
            QTest::keyClicks(box->widget(), "100000");
            EXPECT_EQ(box->GetWindowText(), L"10000");
            box->SetWindowText(L"");
            QTest::keyClicks(box->widget(), "50");
            return ui::IDOK;
        });
        first.PressButton(TLX60::CTrainSensorsPage::kPowerLevelId);
    }
    EXPECT_EQ(shown, L"1000"); // the optical tube's default
    EXPECT_EQ(power(first), L"50");
    EXPECT_EQ(power(second), secondBefore);

    // Below service level the button is hidden, not just greyed.
    security.level = 99;
    first.RefreshControls();
    EXPECT_FALSE(first.GetDlgItem(TLX60::CTrainSensorsPage::kPowerLevelId)->IsWindowVisible());
}

TEST_F(ServiceViewsTest, MotorControlSendsThePositionOrOnlyTheHoming) {
    auto* view = open<TLX60::CMotorControlServiceView>();
    ASSERT_TRUE(view);
    auto& motors = page<TLX60::CMotorControlPage>(*view, 0);
    EXPECT_EQ(motors.GetDlgItemText(TLX60::CMotorControlPage::kCurrentPositionId), L"1");
    // The spin box counts positions from 1 and the action from 0, so 5 becomes the 4 in "[0,4,1]".
    // The 0 is the page's tube and the 1 the elevator choice made on the next line.
    motors.GetDlgItemAs<ui::CSpinButtonCtrl>(TLX60::CMotorControlPage::kSpinId)->SetPos(5);
    motors.GetDlgItemAs<ui::CComboBox>(TLX60::CMotorControlPage::kElevatorId)->SetCurSel(1);
    motors.PressButton(TLX60::CMotorControlPage::kStartId);
    // The test driver's firmware has the preheat arm; its options do not say the arm is fitted.
    EXPECT_EQ(sequence(motors), (std::vector<std::wstring>{L"Tray Position Action [0,4,1]"}));
    EXPECT_EQ(motors.GetDlgItemText(TLX60::CMotorControlPage::kStartId), L"&Abort");
    // The same button aborts while a sequence runs. The end reaches the page through the message
    // queue, hence the pumping.
    motors.PressButton(TLX60::CMotorControlPage::kStartId);
    ASSERT_TRUE(guitest::pumpUntil([&] { return !motors.isBusy(); }));
    EXPECT_EQ(motors.GetDlgItemText(TLX60::CMotorControlPage::kStartId), L"&Start");

    // A tray never homed: only homing is possible.
    instrument.service.status = std::make_shared<UnhomedStatus>();
    // A status swapped in the driver shows on the page only once it reads it again.
    motors.RefreshControls();
    EXPECT_EQ(motors.GetDlgItemText(TLX60::CMotorControlPage::kCurrentPositionId), L"Not Homed");
    EXPECT_TRUE(motors.IsDlgButtonChecked(TLX60::CMotorControlPage::kHomeId));
    // Checked and locked: the user cannot turn homing off and send a tray to a position while its
    // own position is unknown.
    EXPECT_FALSE(motors.GetDlgItem(TLX60::CMotorControlPage::kHomeId)->IsWindowEnabled());
    motors.PressButton(TLX60::CMotorControlPage::kStartId);
    // Only the action changes; the context still carries the position and elevator chosen above.
    EXPECT_EQ(sequence(motors), (std::vector<std::wstring>{L"Home Tray Action [0,4,1]"}));
    // A page that goes while its sequence runs leaves the tray free.
    motors.shutDown();
    // No pumping here on purpose: `shutDown` must release the tray by itself, as no page is left
    // to handle a later message.
    EXPECT_FALSE(instrument.service.busy(0));
}

TEST_F(ServiceViewsTest, TheWashHomesAnUnhomedTrayFirstAndTheViewStaysOpenWhileItRuns) {
    // Set before the view opens; the homing step below depends on it.
    instrument.service.status = std::make_shared<UnhomedStatus>();
    auto* view = open<TLX60::CWashServiceView>();
    ASSERT_TRUE(view);
    auto& wash = page<TLX60::CWashTubePage>(*view, 1);
    EXPECT_FALSE(wash.GetDlgItem(TLX60::CWashTubePage::kWarningId)->IsWindowVisible());
    wash.PressButton(TLX60::CWashTubePage::kBypassId);
    EXPECT_TRUE(wash.GetDlgItem(TLX60::CWashTubePage::kWarningId)->IsWindowVisible());
    wash.PressButton(TLX60::CWashTubePage::kDefaultId);
    wash.PressButton(TLX60::CWashTubePage::kBeginId);
    EXPECT_EQ(sequence(wash), (std::vector<std::wstring>{L"Home Tray Action [1]", L"Wash Tube Action [1]"}));
    // Step 0 is the homing, so the wash is step 1. Both of its parameters are expected to be True:
    // choosing the default wash does not undo the bypass chosen before it.
    auto* action = dynamic_cast<ORVANTA_CMN::IConfigurable*>(wash.lastSequence()[1].action.get());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->getConfigParameter(L"Skip Cup Evac", 0)->toString(L""), L"True");
    EXPECT_EQ(action->getConfigParameter(L"Use Default Params", 0)->toString(L""), L"True");

    // Done while the wash runs: a beep, and the view stays.
    const unsigned beeps = ui::beepCount();
    view->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED), 0);
    EXPECT_EQ(ui::beepCount(), beeps + 1);
    EXPECT_TRUE(m_frame->IsWindow());
    // 1 means the view must stay open and 0, once the wash has been aborted, that it may close.
    EXPECT_EQ(view->SendMessage(TLX60::CServicePage::kCloseQueryMessage), 1);

    wash.PressButton(TLX60::CWashTubePage::kBeginId); // Abort
    ASSERT_TRUE(guitest::pumpUntil(
        [&] { return wash.GetDlgItemText(TLX60::CWashTubePage::kBeginId) == L"&Begin Wash"; }));
    EXPECT_EQ(view->SendMessage(TLX60::CServicePage::kCloseQueryMessage), 0);
}

TEST_F(ServiceViewsTest, ASequenceThatEndsBeforeThePageGetsOnLeavesThePageIdle) {
    // Both switches go on before the press. The refusal ends the sequence at its first command,
    // and the hold makes the page's own set(true) land after the clear that this end brings, so
    // the page is left with a stale busy flag that it has to notice and clear.
    instrument.service.refuseCommands = true;
    instrument.service.holdBusyUntilCleared = true;
    auto* view = open<TLX60::CWashServiceView>();
    ASSERT_TRUE(view);
    auto& wash = page<TLX60::CWashTubePage>(*view, 0);
    wash.PressButton(TLX60::CWashTubePage::kBeginId);
    ASSERT_TRUE(guitest::pumpUntil(
        [&] { return wash.GetDlgItemText(TLX60::CWashTubePage::kBeginId) == L"&Begin Wash"; }));
    EXPECT_FALSE(wash.isBusy());
    // This is the check that catches the late write: a page that only updated its button would
    // pass the two above and leave the tube marked busy, and Begin would have no free tube to
    // offer.
    EXPECT_FALSE(instrument.service.busy(0));
    wash.RefreshControls();
    EXPECT_TRUE(wash.GetDlgItem(TLX60::CWashTubePage::kBeginId)->IsWindowEnabled());
}

} // namespace
