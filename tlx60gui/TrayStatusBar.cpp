/*
 * Shows the live state of one tray's instrument in a docked bar and keeps it current. Create
 * builds the controls, registers the message handlers and the instrument manager monitor, then
 * selects the first tray that has an instrument. Callbacks from the instrument and the manager go
 * through a shared status client that posts messages, and the handlers for those messages redraw
 * the bar. The current tray and the status texts sit behind a mutex because they can be read
 * through public getters. Detaching cuts the client off from the bar before the window goes away.
 */
#include "tlx60gui/TrayStatusBar.h"

#include "tlx60gui/ModuleSettings.h"

#include "tlx60/driver/IMicroBoardsInfoProvider.h"
#include "tlx60/driver/IMicroControllerOptionsProvider.h"
#include "tlx60/driver/InputStatusState.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "framework/IInstrumentStatusClient.h"
#include "framework/InstrumentSignature.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/ITubeSensorStatus.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CView.h"
#include "platform/ui/ResourceModuleScope.h"
#include "uictrls/FontStatic.h"
#include "uictrls/HVXLED.h"
#include "utilities/ConvertToFahrenheit.h"

namespace ui = platform::ui;

namespace TLX60GUI {

namespace {

constexpr unsigned kPausedTextId = 200;

constexpr int kMachineStatus = 1156;
constexpr int kCaption = 7034;
constexpr int kTargetTemperature = 7032;
constexpr int kCurrentTemperature = 7033;
constexpr int kTrayStatus = 7029;
constexpr int kPreheatTemperature = 7041;
constexpr int kPreheatLabel = 7040;
constexpr int kCoolersLabel = 7042;
constexpr int kCalibratedLamp = 7037;
constexpr int kTrainedLamp = 7038;
constexpr int kCoolersLamp = 7043;
// Sensor lamps have consecutive control ids, 2500 to 2503, so sensor i is shown by control 2500 +
// i.
constexpr int kFirstSensorLamp = 2500;
constexpr int kSensorLamps = 4;

// COLORREF keeps red in the lowest byte, so 0xFF is pure red and 0xFF00 pure green.
constexpr ui::COLORREF kGreen = 0xFF00;
constexpr ui::COLORREF kDarkGreen = 0xE100;
constexpr ui::COLORREF kRed = 0xFF;
constexpr ui::COLORREF kGrey = 0x808080;
constexpr ui::COLORREF kBlack = 0;

constexpr wchar_t kMainBoard[] = L"Main Micro Board";
constexpr wchar_t kMotorBoard[] = L"Motor Control Board";
// The firmware limits are compared with a strict greater-than, so a board reporting exactly 0.06,
// 1.07 or 1.08 does not qualify.
constexpr double kPreheatMotorFirmware = 0.06;
constexpr double kCoolersMainFirmware = 1.07;
constexpr double kCoolersFirmware = 1.08;
// A bit position counted from zero, passed to test(), not a mask.
constexpr unsigned kCoolersOnBit = 3;

} // namespace

// The bar's status client: posts the refresh to the bar while the bar is there.
class InstrStatusClient : public ORVANTA_CMN::IInstrumentStatusClient {
public:
    explicit InstrStatusClient(TrayStatusBar* bar) : m_bar(bar) {}
    void refreshStatus() override {
        // The lock is held across PostMessage so that the bar cannot detach between the check and
        // the post. PostMessage only queues the message and does not wait for the GUI thread, so
        // holding the lock here cannot deadlock with it.
        std::lock_guard lock(m_mutex);
        if (m_bar)
            m_bar->PostMessage(TrayStatusBar::kRefreshMessage);
    }
    void post(ui::UINT message) {
        std::lock_guard lock(m_mutex);
        if (m_bar)
            m_bar->PostMessage(message);
    }
    // After this the bar is never reached again.
    void detach() {
        // Waits for a post in progress on another thread; once this returns, later posts find a
        // null bar and do nothing.
        std::lock_guard lock(m_mutex);
        m_bar = nullptr;
    }

private:
    std::mutex m_mutex;
    TrayStatusBar* m_bar;
};

TrayStatusBar::TrayStatusBar(ViscometerGroup& group) : m_group(group) {}

// Covers a bar destroyed without OnDestroy having run; after OnDestroy this second call finds
// nothing left to undo.
TrayStatusBar::~TrayStatusBar() {
    detach();
}

bool TrayStatusBar::Create(ui::CWnd* parent, ui::CView* mainView, TrayQuestions questions) {
    {
        // The dialog template is looked up in this module's resources while the scope object
        // lives, hence the enclosing block.
        ui::ResourceModuleScope resources(platform::resources::findModule(kModuleName));
        // The platform docks bars along the top or bottom of a frame: this one goes below the tray
        // manager.
        if (!CDialogBar::Create(parent, kTemplateId, ui::CBRS_ALIGN_BOTTOM, static_cast<int>(kTemplateId)))
            return false;
        // Must exist before selectTray runs below, which refuses each tray while there is no
        // client.
        m_statusClient = std::make_shared<InstrStatusClient>(this);
        if (!mainView)
            return false;
        m_trayView = mainView;
        m_questions = std::move(questions);
        // The order of the ids matters: refresh reaches the tray status text as m_statics[4], the
        // fifth entry here.
        for (int id : {kMachineStatus, kCaption, kTargetTemperature, kCurrentTemperature, kTrayStatus,
                       kPreheatTemperature}) {
            auto text = std::make_unique<HVXCMN::FontStatic>();
            if (text->SubclassDlgItem(id, this)) {
                text->setFontType(L"", 0, kBlack, id == kCaption ? HVXCMN::AlignCenter : HVXCMN::AlignLeft);
                text->setBackground(ui::GetSysColor(id == kCaption ? ui::COLOR_BTNHIGHLIGHT : ui::COLOR_WINDOW));
                text->setBorderStyle(HVXCMN::BorderSunken);
            }
            // Added even when subclassing failed, so that the positions in m_statics still match
            // the id list.
            m_statics.push_back(std::move(text));
        }
        const auto lamp = [this](int id, ui::COLORREF lit, ui::COLORREF unlit) {
            auto made = std::make_unique<HVXCMN::HVXLED>();
            made->SubclassDlgItem(id, this);
            made->setColor(lit, unlit);
            return made;
        };
        m_calibratedLamp = lamp(kCalibratedLamp, kDarkGreen, kRed);
        m_trainedLamp = lamp(kTrainedLamp, kGreen, kRed);
        m_coolersLamp = lamp(kCoolersLamp, kGreen, kRed);
        for (int i = 0; i < kSensorLamps; ++i)
            m_sensorLamps.push_back(lamp(kFirstSensorLamp + i, kGreen, kGrey));
    }
    m_pausedText = moduleString(kPausedTextId);
    {
        std::lock_guard lock(m_mutex);
        // One empty text per tray. The max keeps a negative count from turning into a huge size
        // when cast to size_t.
        m_trayStatusTexts.assign(static_cast<std::size_t>(std::max(0, m_group.getMaxTrayCount())), std::wstring());
    }
    // Both handlers are in place before the monitor is added and a tray selected, since either can
    // lead to these messages; updateCaption even sends the refresh synchronously.
    onMessage(kRefreshMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        refresh();
        return 0;
    });
    onMessage(kArrayChangedMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        onInstrumentsChanged();
        return 0;
    });
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    // Stops at the first tray that can be shown. If none can, the current tray stays -1 and the
    // bar is still created, with refresh doing nothing.
    for (int tray = 0; tray < m_group.getMaxTrayCount(); ++tray) {
        if (selectTray(tray))
            break;
    }
    return true;
}

// Detaches while the window still exists, before the base class handles its destruction.
void TrayStatusBar::OnDestroy() {
    detach();
    CDialogBar::OnDestroy();
}

void TrayStatusBar::detach() {
    // A negative index means no monitor is registered; resetting it keeps a second call from
    // removing it twice.
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        m_monitorIndex = -1;
    }
    if (!m_statusClient)
        return;
    // The client is cut off first, so a status arriving from another thread before it is
    // unregistered finds no bar to post to.
    m_statusClient->detach();
    if (KV_COMMON::IKinematicInstrument* instrument = instrumentOfTray(currentTray()))
        instrument->removeStatusClient(m_statusClient);
    // The empty pointer marks the bar as detached: selectTray then refuses and a repeated detach
    // returns early.
    m_statusClient.reset();
}

void TrayStatusBar::onArrayChanged(ViscometerGroupArray*) {
    // Goes through the client instead of touching controls, because this call may not be on the
    // GUI thread.
    if (m_statusClient)
        m_statusClient->post(kArrayChangedMessage);
}

int TrayStatusBar::currentTray() const {
    std::lock_guard lock(m_mutex);
    return m_currentTray;
}

std::wstring TrayStatusBar::trayStatusText(int tray) const {
    std::lock_guard lock(m_mutex);
    // A tray outside the stored range gives an empty text, which also covers calls made before
    // Create has sized the list.
    if (tray < 0 || static_cast<std::size_t>(tray) >= m_trayStatusTexts.size())
        return {};
    return m_trayStatusTexts[static_cast<std::size_t>(tray)];
}

// Null for a tray out of range, a tray without an instrument, and an instrument that does not
// offer the interim viscometer interface. Callers rely on this, for example with the initial tray
// of -1.
KV_COMMON::IKinematicInstrument* TrayStatusBar::instrumentOfTray(int tray) const {
    if (tray < 0 || tray >= m_group.getMaxTrayCount())
        return nullptr;
    auto* instrument = dynamic_cast<KV_COMMONGUI::IInterimViscometerInstrument*>(m_group.getInstrumentForTray(tray));
    return instrument ? &instrument->kinematicInstrument() : nullptr;
}

// Maps a tray to an index within its instrument as the remainder by the total tube count. With two
// baths of one tube each the total is 2, so tray 2 gives 0 and tray 3 gives 1. No tubes gives 0,
// which avoids a division by zero.
int TrayStatusBar::bathOfTray(int tray, KV_COMMON::IKinematicInstrument& instrument) const {
    int tubes = 0;
    for (std::uint8_t bath = 0; bath < instrument.numBaths(); ++bath)
        tubes += instrument.numTubesInBath(bath);
    return tubes > 0 ? tray % tubes : 0;
}

bool TrayStatusBar::selectTray(int tray) {
    // The new tray first: one that cannot be shown leaves the bar watching the tray it shows.
    KV_COMMON::IKinematicInstrument* instrument = instrumentOfTray(tray);
    if (!instrument || !m_statusClient)
        return false;
    // The client leaves the old instrument before joining the new one, so reselecting the same
    // tray ends with it registered again. On the first selection the current tray is -1 and there
    // is nothing to leave.
    if (KV_COMMON::IKinematicInstrument* previous = instrumentOfTray(currentTray()))
        previous->removeStatusClient(m_statusClient);
    instrument->addStatusClient(m_statusClient);
    {
        // Set before updateCaption, whose refresh reads the current tray; otherwise the old tray's
        // state would be drawn under the new caption.
        std::lock_guard lock(m_mutex);
        m_currentTray = tray;
    }
    updateCaption(tray, *instrument);
    showSensorLamps(tray, *instrument);
    return true;
}

// Falls back to the instrument type when there is no user ID, and to the one-based tray number
// when the tube has no name, so tray 0 ends in "(1)".
void TrayStatusBar::updateCaption(int tray, KV_COMMON::IKinematicInstrument& instrument) {
    const auto bath = static_cast<std::uint8_t>(bathOfTray(tray, instrument));
    std::wstring name = instrument.userID();
    if (name.empty())
        name = instrument.instrumentType();
    std::wstring tube = shownTubeName(instrument.tubeID(bath));
    if (tube.empty())
        tube = std::to_wstring(tray + 1);
    SetDlgItemText(kCaption, name + L" (" + tube + L")");
    // Sent, not posted, so the values are redrawn before this returns and match the new caption.
    SendMessage(kRefreshMessage);
}

// Shows as many lamps as the tube has sensors and hides the rest: with two sensors, lamps 0 and 1
// stay visible.
void TrayStatusBar::showSensorLamps(int tray, KV_COMMON::IKinematicInstrument& instrument) {
    const int sensors = instrument.numTubeSensors(static_cast<std::uint8_t>(bathOfTray(tray, instrument)));
    for (int i = 0; i < static_cast<int>(m_sensorLamps.size()); ++i)
        m_sensorLamps[static_cast<std::size_t>(i)]->ShowWindow(i < sensors ? ui::SW_SHOW : ui::SW_HIDE);
}

// Looks the same tray up again, as its instrument may have changed. If it has none now, the
// caption and lamps keep their last state.
void TrayStatusBar::onInstrumentsChanged() {
    const int tray = currentTray();
    if (KV_COMMON::IKinematicInstrument* instrument = instrumentOfTray(tray)) {
        updateCaption(tray, *instrument);
        showSensorLamps(tray, *instrument);
    }
}

// For example "Wash" with count 2 and 75 seconds gives "Wash(2)(01:15)". At 3599 seconds the time
// is "(59:59)", and 3725 seconds gives "(1:02:05)".
std::wstring TrayStatusBar::composeTrayStatus(const std::wstring& status, std::uint16_t opCount,
                                              std::uint32_t seconds) {
    const std::locale& classic = std::locale::classic();
    std::wstring text = status;
    if (opCount != 0xFFFF)
        text += platform::format::formatW(classic, L"(%d)", int(opCount));
    if (seconds != 0xFFFFFFFF) {
        const unsigned hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
        text += seconds > 3599 ? platform::format::formatW(classic, L"(%d:%.2d:%.2d)", hours, minutes, rest)
                               : platform::format::formatW(classic, L"(%.2d:%.2d)", seconds / 60, rest);
    }
    return text;
}

// Only zero decimals is treated specially; another value gives two. 100 degrees Celsius in
// Fahrenheit without decimals reads "212 F". The user's locale is used here, unlike in
// composeTrayStatus.
std::wstring TrayStatusBar::temperatureText(double celsius, bool fahrenheit, int decimals) {
    const double shown = fahrenheit ? HVXCMN::ConvertToFahrenheit()(celsius) : celsius;
    return platform::format::formatW(platform::numbers::userLocale(), decimals == 0 ? L"%.0f" : L"%.2f", shown) +
           (fahrenheit ? L" F" : L" C");
}

// Redraws the values from one status object fetched at the start. Without an instrument or a
// status it returns early and what was last shown stays.
void TrayStatusBar::refresh() {
    const int tray = currentTray();
    KV_COMMON::IKinematicInstrument* instrument = instrumentOfTray(tray);
    if (!instrument)
        return;
    const std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> status = instrument->currentStatus();
    if (!status)
        return;
    const auto bath = static_cast<std::uint8_t>(bathOfTray(tray, *instrument));
    SetDlgItemText(kMachineStatus, status->instrumentStatus());

    std::wstring trayText;
    // The callbacks are tested first because calling an empty std::function throws.
    const bool paused = m_questions.availableToResume && m_questions.availableToResume(tray);
    // The paused text replaces the instrument's own only while the tray status code is 0; with
    // another code the instrument's text is kept.
    if (paused && status->trayStatusCode(bath) == 0)
        trayText = m_pausedText;
    else
        trayText = composeTrayStatus(status->trayStatus(bath), status->trayStatusOpCount(bath),
                                     status->trayStatusOpTimeCount(bath));
    // Running turns the tray text red and also suppresses the unwashed notice. That notice is
    // applied after the paused text, so it replaces that as well.
    const bool running = m_questions.availableToAbort && m_questions.availableToAbort(tray);
    // A tube left unwashed says so until a wash has run on it, in place of its idle state: what the
    // instrument does meanwhile (a service wash) shows as it goes.
    if (ViscometerInstrument* owner = m_group.getInstrumentForTray(tray);
        !running && !status->trayIsBusy(bath) && owner && APPCORE::unwashedTubeSample(*owner, bath))
        trayText = APPCORE::tubeNotWashedText();
    {
        // Locked just for the store, not while the controls are updated.
        std::lock_guard lock(m_mutex);
        if (static_cast<std::size_t>(tray) < m_trayStatusTexts.size())
            m_trayStatusTexts[static_cast<std::size_t>(tray)] = trayText;
    }
    if (auto* trayStatus = dynamic_cast<HVXCMN::FontStatic*>(m_statics.size() > 4 ? m_statics[4].get() : nullptr))
        trayStatus->setFontType(L"", 0, running ? kRed : kBlack, HVXCMN::AlignLeft);
    SetDlgItemText(kTrayStatus, trayText);

    // Units other than Celsius are shown as Fahrenheit.
    const bool fahrenheit = instrument->temperatureUnits(bath) != ORVANTA_CMN::TemperatureCelsius;
    SetDlgItemText(kTargetTemperature, temperatureText(status->targetTemperature(bath), fahrenheit, 2));
    SetDlgItemText(kCurrentTemperature, temperatureText(status->currentTemperature(bath), fahrenheit, 2));

    // These interfaces are optional: an instrument or status without them yields null, and the
    // parts that depend on them are hidden or left alone.
    auto* boards = dynamic_cast<ORVANTA_CMN::IMicroBoardsInfoProvider*>(instrument);
    const auto* tlxStatus = dynamic_cast<const TLX_62::InputStatusState*>(status.get());
    const double preheat = tlxStatus ? tlxStatus->preheatStatus(TLX_62::BathEnum(bath)).firstValue : 0.0;
    // Preheat needs a positive reading, board information and motor firmware above the limit. A
    // status without the input state counts as 0 and so hides it.
    const bool showPreheat = preheat > 0 && boards && boards->getMicroBoardFirmwareVersion(kMotorBoard, bath) >
                                                          kPreheatMotorFirmware;
    if (showPreheat)
        SetDlgItemText(kPreheatTemperature, temperatureText(preheat, fahrenheit, 0));
    for (int id : {kPreheatTemperature, kPreheatLabel})
        if (ui::CWnd* control = GetDlgItem(id))
            control->ShowWindow(showPreheat ? ui::SW_SHOW : ui::SW_HIDE);

    auto* options = dynamic_cast<TLX60::IMicroControllerOptionsProvider*>(instrument);
    // Coolers are shown only if all conditions hold: both interfaces present, main board firmware
    // above 1.07, the lowest option bit set and instrument firmware above 1.08.
    const bool showCoolers = boards && options &&
                             boards->getMicroBoardFirmwareVersion(kMainBoard, bath) > kCoolersMainFirmware &&
                             (options->getMicroControllerOptions(bath) & 0x01) != 0 &&
                             instrument->instrumentSignature().firmwareVersion > kCoolersFirmware;
    if (ui::CWnd* label = GetDlgItem(kCoolersLabel))
        label->ShowWindow(showCoolers ? ui::SW_SHOW : ui::SW_HIDE);
    m_coolersLamp->ShowWindow(showCoolers ? ui::SW_SHOW : ui::SW_HIDE);
    if (showCoolers && tlxStatus)
        m_coolersLamp->setLED(tlxStatus->miscellaneousSensorStatus(TLX_62::BathEnum(bath)).test(kCoolersOnBit));

    // Capped at the number of lamps, so the indexing below stays in range; sensors beyond the
    // fourth are not considered, not even for the trained lamp.
    const int sensors = std::min<int>(instrument->numTubeSensors(bath), kSensorLamps);
    // One sensor that is missing, not learned or not validly learned makes this false for good.
    // With no sensors it stays true and the lamp is lit.
    bool trained = true;
    for (int i = 0; i < sensors; ++i) {
        const auto sensor = status->tubeSensorStatus(static_cast<std::uint8_t>(i), bath);
        // A sensor without a status shows as not covered.
        m_sensorLamps[static_cast<std::size_t>(i)]->setLED(sensor && sensor->covered());
        trained = trained && sensor && sensor->learned() && sensor->learnedValid();
    }
    m_trainedLamp->setLED(trained);
    m_calibratedLamp->setLED(status->temperatureIsCalibrated(bath));
}

} // namespace TLX60GUI
