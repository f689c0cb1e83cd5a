/*
 * Shows the runs of calibration standards for one tube and bulb, fits the constants C and E to the
 * selected ones, sends them to the instrument and files a calibration record. A change of tube,
 * bulb or days posts a refresh that rereads the constants, reloads the samples and recomputes
 * their viscosities. An update runs on an action thread; its end is posted back to the window,
 * which rereads the constants and, unless the run failed, stores the record. A second mode shows
 * the stored record instead of the samples, and m_showingCalibrationData keeps calculation and
 * update out of it.
 */
#include "tlx60gui/TlxCalView.h"

#include "tlx60gui/ModuleSettings.h"
#include "tlx60gui/TubeCalibrationList.h"

#include "framework/ActionThread.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/IArchive.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IConfigurable.h"
#include "framework/IControlSource.h"
#include "framework/NumericDataItems.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/IKinematicSample.h"
#include "kincore/KVArchive.h"
#include "kincore/KVTubeConstantCalculator.h"
#include "kincore/StdKVSampleArchiveFilter.h"
#include "kincore/TlxCalArchive.h"
#include "kincore/TlxCalArchiveData.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "kincoregui/print/KVPrintDialog.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notify.h"
#include "platform/ui/ResourceModuleScope.h"
#include "tlx60/actions/SendTubeParamsAction.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cwctype>
#include <optional>

namespace TLX60 {

namespace ui = platform::ui;

namespace {

constexpr unsigned kTitleText = 34105;        // "Tube Calibration"
constexpr unsigned kShowCalibrationText = 35000;
constexpr unsigned kShowSamplesText = 35001;
constexpr unsigned kNotCalibratedText = 35002; // "THIS BULB HAS NOT BEEN CALIBRATED!"
// The seven column headings are consecutive strings starting here: column 6 takes 37826.
constexpr unsigned kFirstColumnText = 37820;
constexpr int kColumnWidths[7] = {60, 85, 85, 60, 65, 85, 55};
constexpr int kDateWidth = 60;
constexpr int kCellMargin = 16;
constexpr int kNotCalibratedWidth = 495;
constexpr int kMaxDays = 366;
constexpr int kManagerLevel = 50;

platform::resources::Module moduleResources() {
    return platform::resources::findModule(TLX60GUI::kModuleName);
}

std::wstring userText(const wchar_t* format, double value) {
    return platform::numbers::toUserText(format, value);
}

// Truncated toward zero to three decimals, as the instrument's own reports give differences.
double truncatedPercent(double value, double known) {
    // For a known value of 10 and a result of 9.98764 the difference is -0.1236 %, which gives
    // -0.123 where rounding would give -0.124. The known value is the divisor and must not be
    // zero.
    return std::trunc((value - known) / known * 100.0 * 1000.0) / 1000.0;
}

// The bulb counts from 1 and must be 1 to 3, as it indexes the table unchecked; callers test the
// range first.
const wchar_t* constantKey(int bulb, bool c) {
    static const wchar_t* const keys[3][2] = {{L"B1 C Constant", L"B1 E Constant"},
                                              {L"B2 C Constant", L"B2 E Constant"},
                                              {L"B3 C Constant", L"B3 E Constant"}};
    return keys[bulb - 1][c ? 0 : 1];
}

} // namespace

TlxCalView::TlxCalView(KV_COMMONGUI::IInterimViscometerInstrument& instrument)
    : m_instrument(instrument), m_cEdit(6, 5, -100000.0, 100000.0), m_eEdit(6, 5, -1000000.0, 1000000.0),
      m_actionThread(ORVANTA_CMN::ActionThread::create()) {
    onControl(kCalculateId, ui::BN_CLICKED, [this] { OnCalculate(); });
    onControl(kUpdateId, ui::BN_CLICKED, [this] { OnUpdateBulb(); });
    onControl(kShowCalibrationId, ui::BN_CLICKED, [this] { OnShowCalibrationData(); });
    onControl(kPrintId, ui::BN_CLICKED, [this] { OnPrint(); });
    // Leaving either box recomputes the viscosity and difference columns with the typed figures,
    // so the user sees their effect before sending them.
    onControl(kCId, ui::EN_KILLFOCUS, [this] { RecalculateSamples(); });
    onControl(kEId, ui::EN_KILLFOCUS, [this] { RecalculateSamples(); });
    for (int spin : {kTubeSpinId, kBulbSpinId, kDaysSpinId})
        onNotify(spin, ui::UDN_DELTAPOS, [this](ui::NMHDR&, ui::LRESULT& result) {
            // Handled once the up-down has taken its new position.
            PostMessage(kRefreshMessage);
            // Zero lets the change of position go ahead.
            result = 0;
        });
    // The order matters. ShowConstants fills the C and E boxes from which RecalculateSamples
    // computes, and LoadSamples makes the rows it writes into. A refresh therefore replaces
    // figures typed but not sent.
    onMessage(kRefreshMessage, [this](ui::WPARAM, ui::LPARAM) {
        ShowConstants();
        ShowTubeSerial();
        LoadSamples();
        RecalculateSamples();
        return ui::LRESULT(1);
    });
    // Posted by onThreadFinish, so that the controls and the record are handled in the window's
    // own message processing and not inside the thread's callback.
    onMessage(kUpdateFinishedMessage, [this](ui::WPARAM, ui::LPARAM) {
        OnUpdateFinished();
        return ui::LRESULT(0);
    });
    // The answer is 1, with a beep, while constants are being sent or their record is still to be
    // stored, and 0 when the view is idle.
    onMessage(kCloseRequestMessage, [this](ui::WPARAM, ui::LPARAM) {
        if (!busy())
            return ui::LRESULT(0);
        ui::MessageBeep();
        return ui::LRESULT(1);
    });
}

TlxCalView::~TlxCalView() {
    // The thread reports to this view: it may not outlive it.
    if (m_actionThread && m_actionThread->running())
        m_actionThread->abort();
}

bool TlxCalView::create(ui::CWnd* parent) {
    ui::ResourceModuleScope resources(moduleResources());
    // The form is loaded before the window is created, so a missing template ends in false with no
    // window made.
    std::optional<ui::DialogTemplate> form;
    try {
        form = ui::DialogTemplate::load(kTemplateId);
    } catch (const std::exception&) {
        return false;
    }
    if (!CView::Create(parent, ui::AFX_IDW_PANE_FIRST, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER))
        return false;
    // The controls exist from here on; whatever looks one up by its identifier has to come after
    // this call.
    widget()->setMinimumSize(ui::DialogBuilder::build(*form, widget(), *this));
    m_title = TLX60GUI::moduleString(kTitleText);
    if (QWidget* banner = GetDlgItem(kBannerId) ? GetDlgItem(kBannerId)->widget() : nullptr) {
        banner->setAutoFillBackground(true);
        banner->setStyleSheet(QStringLiteral("color: black; background-color: rgb(255, 0, 0);"));
    }
    m_list.SubclassDlgItem(kListId, this);
    // Seven columns cannot share the list's width and stay readable: the list scrolls sideways.
    if (QWidget* list = m_list.widget())
        list->setProperty(ui::kFitColumnsProperty, false);
    m_cEdit.SubclassDlgItem(kCId, this);
    m_eEdit.SubclassDlgItem(kEId, this);

    auto* days = GetDlgItemAs<ui::CSpinButtonCtrl>(kDaysSpinId);
    days->SetRange(1, kMaxDays);
    days->SetPos(1);
    CheckDlgButton(kLimitEId, ui::BST_CHECKED);
    for (int column = 0; column < 7; ++column)
        if (m_list.InsertColumn(column, TLX60GUI::moduleString(kFirstColumnText + unsigned(column)), ui::LVCFMT_CENTER,
                                column == 0 ? dateColumnWidth() : kColumnWidths[column]) < 0)
            return false;

    const KV_COMMON::IKinematicInstrument& kinematic = m_instrument.kinematicInstrument();
    // Tubes are numbered through across the baths: two baths of two tubes give a range of 1 to 4.
    int tubes = 0;
    for (std::uint8_t bath = 0; bath < kinematic.numBaths(); ++bath)
        tubes += kinematic.numTubesInBath(bath);
    auto* tube = GetDlgItemAs<ui::CSpinButtonCtrl>(kTubeSpinId);
    // The range stays 1 to 1 when no tube is reported, and the spin is disabled when there is
    // nothing to choose between.
    tube->SetRange(1, std::max(tubes, 1));
    tube->SetPos(1);
    tube->EnableWindow(tubes >= 2);
    // There is one bulb fewer than sensors: three sensors give bulbs 1 and 2, two give a single
    // bulb and a disabled spin. The count asked for index 0 serves for whichever tube is chosen.
    const int bulbs = int(kinematic.numTubeSensors(0)) - 1;
    auto* bulb = GetDlgItemAs<ui::CSpinButtonCtrl>(kBulbSpinId);
    bulb->SetRange(1, std::max(bulbs, 1));
    bulb->SetPos(1);
    bulb->EnableWindow(bulbs >= 2);

    // The same sequence as in the refresh message, run directly for the first display. It needs
    // the spins set, because the tube, bulb and days are read from them.
    ShowConstants();
    ShowTubeSerial();
    LoadSamples();
    RecalculateSamples();
    m_timerId = SetTimer(kTimerId, 1000);
    // Called once by hand so that the caption, the Update button and the banner are right at once
    // and not after the first second. m_timerId must be set before, as OnTimer ignores other
    // identifiers.
    OnTimer(m_timerId);
    return true;
}

// The spin shows tubes from 1, while the instrument's calls take them from 0.
int TlxCalView::tubeIndex() const {
    return GetDlgItemAs<ui::CSpinButtonCtrl>(kTubeSpinId)->GetPos() - 1;
}

int TlxCalView::bulbNumber() const {
    return GetDlgItemAs<ui::CSpinButtonCtrl>(kBulbSpinId)->GetPos();
}

// m_mutex guards the state of an update: m_busy, m_updateFailed and m_update. The callbacks of the
// action thread take it as well.
bool TlxCalView::busy() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

// The bound for E in either direction: bulb 2 keeps it between -40 and 40. A number other than 2
// or 3 gets the limit of bulb 1.
double TlxCalView::eLimit(int bulb) {
    switch (bulb) {
    case 2:
        return 40.0;
    case 3:
        return 500.0;
    default:
        return 10.0;
    }
}

// Reads C and E of one bulb from the instrument's parameters. A bulb outside 1 to 3, or a
// parameter that is missing or not a float, leaves the value that KVTubeConstants starts with.
KV_COMMON::KVTubeConstants TlxCalView::readBulbConstants(std::uint8_t tube, int bulb) const {
    KV_COMMON::KVTubeConstants constants;
    if (bulb < 1 || bulb > 3)
        return constants;
    const KV_COMMON::IKinematicInstrument& kinematic = m_instrument.kinematicInstrument();
    const auto read = [&](bool c, double& value) {
        if (const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::FloatDataItem>(
                kinematic.getConfigParameter(constantKey(bulb, c), tube)))
            value = double(item->getValue());
    };
    read(true, constants.C);
    read(false, constants.E);
    return constants;
}

// Text that cannot be read as a number in the user's format counts as 0; with such a text for E
// the viscosity is simply C times the time.
double TlxCalView::boxValue(int id) const {
    double value = 0.0;
    if (!platform::numbers::fromUserText(GetDlgItemText(id), value))
        return 0.0;
    return value;
}

void TlxCalView::showBoxValue(int id, double value) {
    // The value passes through float, the type in which OnUpdateBulb writes it to the parameter,
    // so the box shows the precision that can be sent.
    SetDlgItemText(id, userText(L"%.5f", double(float(value))));
}

void TlxCalView::ShowConstants() {
    const KV_COMMON::KVTubeConstants constants = readBulbConstants(std::uint8_t(tubeIndex()), bulbNumber());
    // These keep the constants as read from the instrument, apart from the boxes, which the user
    // may edit. printedList takes them for the printout.
    m_currentC = constants.C;
    m_currentE = constants.E;
    showBoxValue(kCId, m_currentC);
    showBoxValue(kEId, m_currentE);
}

void TlxCalView::ShowTubeSerial() {
    // The shown name is for display; the archive filters search by the stored tubeID.
    SetDlgItemText(kTubeSerialId,
                   TLX60GUI::shownTubeName(m_instrument.kinematicInstrument().tubeID(std::uint8_t(tubeIndex()))));
}

std::wstring TlxCalView::formatTemperature(double celsius) const {
    const std::uint8_t tube = std::uint8_t(tubeIndex());
    // The argument is in Celsius and the unit set for the tube decides the text: 40 gives "104.000
    // F" or "40.000 C", with the user's decimal sign.
    if (m_instrument.kinematicInstrument().temperatureUnits(tube) == ORVANTA_CMN::TemperatureFahrenheit)
        return userText(L"%.3f F", celsius * 9.0 / 5.0 + 32.0);
    return userText(L"%.3f C", celsius);
}

// The dates are in the user's short form, which the fixed width cannot hold in every font.
int TlxCalView::dateColumnWidth() const {
    const QWidget* list = m_list.widget();
    if (!list)
        return kDateWidth;
    // A date with two digits in both day and month stands for the widest text. Its width in the
    // list's font plus the margin is used, but not less than kDateWidth.
    const std::wstring widest =
        KV_COMMONGUI::CalibrationSampleDate(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 28)));
    return std::max(kDateWidth,
                    QFontMetrics(list->font()).horizontalAdvance(QString::fromStdWString(widest)) + kCellMargin);
}

// Row i of the list shows m_samples[i]. RecalculateSamples, OnCalculate and OnUpdateBulb go from
// row to sample by this number, so the rows must not be sorted or filtered apart from the vector.
void TlxCalView::LoadSamples() {
    const KV_COMMON::IKinematicInstrument& kinematic = m_instrument.kinematicInstrument();
    const std::uint8_t tube = std::uint8_t(tubeIndex());
    const auto status = kinematic.currentStatus();
    // Runs are taken within the tolerance on both sides of the target: 40 with a tolerance of 0.02
    // accepts 39.98 to 40.02. Without a status the target counts as 0.
    const double target = status ? status->targetTemperature(tube) : 0.0;
    const double tolerance = kinematic.temperatureTolerance(tube);
    const int days = GetDlgItemAs<ui::CSpinButtonCtrl>(kDaysSpinId)->GetPos();
    const int bulb = bulbNumber();

    KV_COMMON::StdKVSampleArchiveFilter filter;
    filter.trays = {kinematic.tubeID(tube)};
    if (bulb >= 1 && bulb <= 3)
        filter.bulbs = {bulb};
    // Valid runs of standards are asked for, because their known viscosity is what the fit and the
    // difference column are measured against.
    filter.validOnly = true;
    filter.includeStandards = true;
    filter.includeSamples = false;
    filter.includeZeroResults = false;
    filter.minTemperature = target - tolerance;
    filter.maxTemperature = target + tolerance;
    // The days count back from this moment and not from midnight: 1 means the last 24 hours.
    filter.startTime = boost::posix_time::microsec_clock::local_time() - boost::posix_time::hours(24 * days);

    ORVANTA_CMN::ArchiveDataList found;
    if (const auto archive = KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::KVArchive::getArchiveType()))
        archive->retrieveData(found, filter);
    m_samples.clear();
    // Entries of another type are dropped here, which is what lets later code cast the elements of
    // m_samples by reference without a check; such a cast throws on a wrong type.
    for (const auto& data : found)
        if (dynamic_cast<const KV_COMMON::IKinematicSample*>(data.get()))
            m_samples.push_back(data);

    m_list.DeleteAllItems();
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        const auto& sample = dynamic_cast<const KV_COMMON::IKinematicSample&>(*m_samples[i]);
        const int row = m_list.InsertItem(int(i), KV_COMMONGUI::CalibrationSampleDate(sample.timeStamp()));
        m_list.SetItemText(row, 1, sample.name());
        m_list.SetItemText(row, 2, userText(L"%#.4g cSt", sample.knownValue()));
        m_list.SetItemText(row, 3, userText(L"%.2f s", sample.averageEffluxTime()));
        // Columns 5 and 6 stay empty until RecalculateSamples fills them, so it has to follow each
        // load.
        m_list.SetItemText(row, 4, formatTemperature(sample.averageTemperature()));
    }
}

void TlxCalView::RecalculateSamples() {
    // In calibration-data mode the rows are the stored points, with their own results.
    if (m_showingCalibrationData)
        return;
    const double c = boxValue(kCId);
    const double e = boxValue(kEId);
    for (std::size_t i = 0; i < m_samples.size() && int(i) < m_list.GetItemCount(); ++i) {
        const auto& sample = dynamic_cast<const KV_COMMON::IKinematicSample&>(*m_samples[i]);
        const double t = sample.averageEffluxTime();
        // Viscosity is C * t - E / t². With C = 0.01, E = 10 and t = 200 s it is 2 - 0.00025 =
        // 1.99975, shown as 2.000 cSt; against a known 2 the difference is -0.0125 %, shown as
        // -0.012.
        const double kv = c * t - e / (t * t);
        m_list.SetItemText(int(i), 5, userText(L"%#.4g cSt", kv));
        m_list.SetItemText(int(i), 6, userText(L"%.3f %%", truncatedPercent(kv, sample.knownValue())));
    }
    m_list.Invalidate();
}

std::vector<int> TlxCalView::selectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (m_list.GetItemState(row, ui::LVIS_SELECTED) & ui::LVIS_SELECTED)
            rows.push_back(row);
    return rows;
}

void TlxCalView::OnCalculate() {
    if (m_showingCalibrationData)
        return;
    std::vector<KV_COMMON::KVTubeConstantsData> points;
    for (int row : selectedRows()) {
        if (std::size_t(row) >= m_samples.size())
            continue;
        const auto& sample = dynamic_cast<const KV_COMMON::IKinematicSample&>(*m_samples[std::size_t(row)]);
        points.push_back({sample.averageEffluxTime(), sample.knownValue()});
    }
    // Two unknowns need at least two points; with fewer the boxes keep their values.
    if (points.size() < 2)
        return;
    KV_COMMON::KVTubeConstants constants = KV_COMMON::KVTubeConstantCalculator::calculate(points);
    if (IsDlgButtonChecked(kLimitEId) == ui::BST_CHECKED) {
        const double limit = eLimit(bulbNumber());
        // With the limit ticked, a fitted E of 14 for bulb 1 becomes 10 and -14 becomes -10. C is
        // kept as fitted.
        constants.E = std::clamp(constants.E, -limit, limit);
    }
    // The result goes to the boxes alone. The instrument keeps its constants until OnUpdateBulb
    // sends the new ones.
    showBoxValue(kCId, constants.C);
    showBoxValue(kEId, constants.E);
    RecalculateSamples();
}

void TlxCalView::OnUpdateBulb() {
    // Stored constants shown in calibration-data mode are not the user's new ones.
    if (m_showingCalibrationData)
        return;
    // The level is tested here as well as in OnTimer, because the button's state is refreshed just
    // once a second and the user may have changed since.
    if (KV_COMMONGUI::securityManager().currentSecurityLevel() < kManagerLevel)
        return;
    // What the record needs is captured now. The tube and bulb spins stay usable while the thread
    // runs, and the record is written after it ends.
    Update update;
    update.tube = std::uint8_t(tubeIndex());
    update.bulb = bulbNumber();
    update.tubeSerial = m_instrument.kinematicInstrument().tubeID(update.tube);
    for (int row : selectedRows())
        if (std::size_t(row) < m_samples.size())
            update.runs.push_back(std::dynamic_pointer_cast<KV_COMMON::IKinematicSample>(m_samples[std::size_t(row)]));
    {
        std::lock_guard lock(m_mutex);
        // A press during a running update must leave without touching m_updateFailed, which
        // belongs to that run. For a new run the flag is cleared before the start, so that a
        // failure reported early is not wiped out.
        if (m_busy)
            return;
        m_updateFailed = false;
    }
    if (update.bulb < 1 || update.bulb > 3)
        return;
    const auto action = SendTubeParamsAction::create(m_instrument.kinematicInstrument(), true, update.tube);
    auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(action.get());
    if (!configurable)
        return;
    // The action was made for a single tube, so its parameters are asked for with index 0, whereas
    // the instrument's own are asked for with the tube's index.
    const auto set = [&](bool c, double value) {
        if (const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::FloatDataItem>(
                configurable->getConfigParameter(constantKey(update.bulb, c), 0)))
            item->setDataValue(float(value));
    };
    set(true, boxValue(kCId));
    set(false, boxValue(kEId));

    // Held until m_update is filled: a run that ends at once waits for the mutex in
    // onThreadFinish, so OnUpdateFinished cannot see an empty update.
    std::lock_guard lock(m_mutex);
    m_actionThread->removeAll();
    m_actionThread->addAction(action, ORVANTA_CMN::IActionThread::kNoIndex, false);
    if (!m_threadWatcher)
        m_threadWatcher = std::make_shared<ORVANTA_CMN::ActionThreadWatcherFromThis>(this);
    const std::wstring context = platform::format::formatW(std::locale::classic(), L"%d", int(update.tube));
    // When the thread does not start, m_busy stays false. No finish message would come to clear
    // it, and the view would stay busy.
    if (!m_actionThread->start(nullptr, context, m_threadWatcher))
        return;
    m_busy = true;
    m_update = std::move(update);
    // Disabled at once and not at the next tick. OnTimer enables it again when busy() has become
    // false and its other conditions hold.
    GetDlgItem(kUpdateId)->EnableWindow(false);
}

// A pause counts as a failed update: the run is aborted, and the flag keeps OnUpdateFinished from
// storing a record of constants that may not have been sent.
void TlxCalView::onPauseThread(std::uint8_t) {
    m_actionThread->abort();
    std::lock_guard lock(m_mutex);
    m_updateFailed = true;
}

void TlxCalView::onThreadFinish() {
    {
        std::lock_guard lock(m_mutex);
        m_actionThread->removeAll();
    }
    // m_busy stays true until the posted message has been handled, so no new update can start
    // between the end of the thread and the storing of its record.
    PostMessage(kUpdateFinishedMessage);
}

void TlxCalView::OnUpdateFinished() {
    // The boxes are filled from the instrument's parameters again, so after a failed update they
    // show what those hold and not what was typed.
    ShowConstants();
    RecalculateSamples();
    bool failed = false;
    Update update;
    {
        std::lock_guard lock(m_mutex);
        failed = m_updateFailed;
        // Copied under the mutex so that the record can be built and stored without holding it.
        update = m_update;
    }
    if (!failed)
        StoreCalibrationRecord(update);
    std::lock_guard lock(m_mutex);
    // Cleared last, so that the view reports itself busy until the record is stored. Emptying
    // m_update releases its hold on the samples.
    m_busy = false;
    m_update = {};
}

// Storing and loading both build their key here, so that a record is looked up by the same fields
// it was filed under. A change to one of them can put records already stored out of reach.
KV_COMMON::TlxCalDataArchiveFilter TlxCalView::calibrationFilter(std::uint8_t tube, int bulb,
                                                                 const std::wstring& tubeSerial) const {
    const KV_COMMON::IKinematicInstrument& kinematic = m_instrument.kinematicInstrument();
    KV_COMMON::TlxCalDataArchiveFilter filter;
    filter.instrumentType = kinematic.instrumentType();
    // Upper case makes the key independent of how the instrument type is capitalised.
    for (wchar_t& c : filter.instrumentType)
        c = wchar_t(std::towupper(wint_t(c)));
    const ORVANTA_CMN::InstrumentSignature signature = kinematic.instrumentSignature();
    filter.instrumentID = signature.identificationText;
    filter.groupName = signature.portName;
    filter.address = wchar_t(signature.address);
    filter.tubeID = tubeSerial;
    const auto status = kinematic.currentStatus();
    filter.temperature = status ? status->targetTemperature(tube) : 0.0;
    filter.tubeIndex = tube;
    // Bulbs count from 1 on the form and from 0 in the records: bulb 2 is stored as 1.
    filter.bulbIndex = std::uint8_t(bulb - 1);
    return filter;
}

void TlxCalView::StoreCalibrationRecord(const Update& update) {
    KV_COMMON::TlxCalArchiveData record(calibrationFilter(update.tube, update.bulb, update.tubeSerial));
    BuildCalibrationRecord(record, update);
    if (const auto archive = KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::TlxCalArchive::getArchiveType()))
        archive->storeData(record);
}

// The largest distance of a matched efflux time from the mean of the matched ones, in percent of
// that mean. Times of 200, 201 and 210 s with indices 0 and 1 matched give a mean of 200.5 and a
// deviation of about 0.249 %; the 210 does not count. Without matched times, or with a mean of 0,
// the result is 0.
double TlxCalView::maxTimeDeviationPercent(const KV_COMMON::IKinematicSample& sample) {
    std::vector<double> times;
    std::vector<unsigned> matched;
    sample.effluxTimes(times);
    sample.matchedEffluxIndices(matched);
    std::vector<double> used;
    for (unsigned index : matched)
        if (index < times.size())
            used.push_back(times[index]);
    if (used.empty())
        return 0.0;
    double mean = 0.0;
    for (double t : used)
        mean += t;
    mean /= double(used.size());
    if (mean == 0.0)
        return 0.0;
    double largest = 0.0;
    for (double t : used)
        largest = std::max(largest, std::fabs(t - mean) / mean * 100.0);
    return largest;
}

void TlxCalView::BuildCalibrationRecord(KV_COMMON::TlxCalArchiveData& record, const Update& update) {
    const auto status = m_instrument.kinematicInstrument().currentStatus();
    record.bathTemperature = status ? status->targetTemperature(update.tube) : 0.0;
    record.calibrationDate = boost::posix_time::second_clock::local_time();
    record.calibratedBy = KV_COMMONGUI::securityManager().currentUserName();
    // The constants of the three bulbs are read back from the instrument after the update, so the
    // record holds what its parameters contain and not the text of the boxes. The points added
    // below belong to the updated bulb.
    record.tubeConstants = {readBulbConstants(update.tube, 1), readBulbConstants(update.tube, 2),
                            readBulbConstants(update.tube, 3)};
    const std::uint8_t bulbIndex = std::uint8_t(update.bulb - 1);
    // The bulb must be 1 to 3 here; OnUpdateBulb refuses to start an update for another number.
    const KV_COMMON::KVTubeConstants& constants = record.tubeConstants[bulbIndex];
    for (const auto& sample : update.runs) {
        if (!sample)
            continue;
        // The new constants must be set before result() is read, so that the stored viscosity and
        // its difference belong to them. The sample objects are shared with the list's m_samples,
        // not copied.
        sample->tubeConstantC(constants.C);
        sample->tubeConstantE(constants.E);
        KV_COMMON::TlxCalSampleData point;
        point.timeStamp = sample->timeStamp();
        point.sampleName = sample->name();
        point.knownKV = sample->knownValue();
        point.calculatedKV = sample->result();
        point.averageEfflux = sample->averageEffluxTime();
        point.effluxPercentDiff = maxTimeDeviationPercent(*sample);
        point.kvPercentDiff = truncatedPercent(point.calculatedKV, point.knownKV);
        point.temperature = sample->averageTemperature();
        point.bulbIndex = bulbIndex;
        record.samples.push_back(point);
    }
}

// Takes the first calibration record the archive returns for the current tube and bulb. If there
// is none, the argument stays as it was, and the caller recognises that by its lack of points.
void TlxCalView::LoadCalibrationRecord(KV_COMMON::TlxCalArchiveData& record) {
    const std::uint8_t tube = std::uint8_t(tubeIndex());
    const KV_COMMON::TlxCalDataArchiveFilter filter =
        calibrationFilter(tube, bulbNumber(), m_instrument.kinematicInstrument().tubeID(tube));
    const auto archive = KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::TlxCalArchive::getArchiveType());
    if (!archive)
        return;
    ORVANTA_CMN::ArchiveDataList found;
    archive->retrieveData(found, filter);
    for (const auto& data : found) {
        if (const auto* stored = dynamic_cast<const KV_COMMON::TlxCalArchiveData*>(data.get())) {
            record = *stored;
            return;
        }
    }
}

void TlxCalView::enableSelection(bool on) {
    // The choices are locked while a stored record is shown: a turned spin would post a refresh,
    // which fills the list with samples again. The Update button is left out because OnTimer
    // governs it.
    for (int id : {kTubeSpinId, kBulbSpinId, kDaysSpinId, kCId, kEId, kCalculateId})
        GetDlgItem(id)->EnableWindow(on);
}

void TlxCalView::OnShowCalibrationData() {
    ui::ResourceModuleScope resources(moduleResources());
    if (m_showingCalibrationData) {
        // Cleared before the refresh is handled, because RecalculateSamples returns at once while
        // the flag is set and the last two columns would stay empty.
        m_showingCalibrationData = false;
        SetDlgItemText(kShowCalibrationId, TLX60GUI::moduleString(kShowCalibrationText));
        enableSelection(true);
        PostMessage(kRefreshMessage);
        m_list.SetColumnWidth(0, dateColumnWidth());
        return;
    }
    // Set before stored constants reach the boxes, so that leaving a box does not recompute the
    // rows and neither Calculate nor Update takes these constants for new ones.
    m_showingCalibrationData = true;
    // At once, not at the next tick: the boxes are about to show stored constants.
    GetDlgItem(kUpdateId)->EnableWindow(false);
    SetDlgItemText(kShowCalibrationId, TLX60GUI::moduleString(kShowSamplesText));
    enableSelection(false);
    KV_COMMON::TlxCalArchiveData record;
    LoadCalibrationRecord(record);
    const std::uint8_t bulbIndex = std::uint8_t(bulbNumber() - 1);
    m_list.DeleteAllItems();
    int rows = 0;
    for (const KV_COMMON::TlxCalSampleData& point : record.samples) {
        // Points of other bulbs in the record are passed over; counting rows separately keeps the
        // list's numbering free of gaps.
        if (point.bulbIndex != bulbIndex)
            continue;
        const int row = m_list.InsertItem(rows++, KV_COMMONGUI::CalibrationSampleDate(point.timeStamp));
        m_list.SetItemText(row, 1, point.sampleName);
        m_list.SetItemText(row, 2, userText(L"%#.4g cSt", point.knownKV));
        m_list.SetItemText(row, 3, userText(L"%.2f s", point.averageEfflux));
        m_list.SetItemText(row, 4, formatTemperature(point.temperature));
        m_list.SetItemText(row, 5, userText(L"%#.4g cSt", point.calculatedKV));
        m_list.SetItemText(row, 6, userText(L"%.3f %%", point.kvPercentDiff));
    }
    if (rows > 0) {
        m_list.SetColumnWidth(0, dateColumnWidth());
        // A record may carry fewer constants than bulbs; the boxes then keep their values.
        if (bulbIndex < record.tubeConstants.size()) {
            showBoxValue(kCId, record.tubeConstants[bulbIndex].C);
            showBoxValue(kEId, record.tubeConstants[bulbIndex].E);
        }
        return;
    }
    // The notice stands in the first column, widened to hold it. Going back to the samples
    // restores the date width.
    m_list.InsertItem(0, TLX60GUI::moduleString(kNotCalibratedText));
    m_list.SetColumnWidth(0, kNotCalibratedWidth);
}

// Gives "title (display name : name : settings name)". The settings name appears only after a
// name, and an empty part takes its colon with it.
std::wstring TlxCalView::caption() const {
    std::wstring text = m_title + L" (" + m_instrument.getDisplayName();
    const std::wstring name = m_instrument.getName();
    if (!name.empty()) {
        text += L" : " + name;
        const std::wstring settings = m_instrument.getSettingsName();
        if (!settings.empty())
            text += L" : " + settings;
    }
    return text + L")";
}

void TlxCalView::OnTimer(ui::UINT_PTR id) {
    if (id != m_timerId || m_timerId == 0)
        return;
    if (ui::CFrameWnd* frame = GetParentFrame()) {
        const std::wstring text = caption();
        // Compared first, so that the frame's title is not set again each second without a change.
        if (frame->GetWindowText() != text)
            frame->SetWindowText(text);
    }
    const auto* source = dynamic_cast<const ORVANTA_CMN::IControlSource*>(&m_instrument.kinematicInstrument());
    // An instrument that does not offer IControlSource counts as remote, so the missing interface
    // does not block updates.
    const bool remote = source ? source->isRemote() : true;
    const int level = KV_COMMONGUI::securityManager().currentSecurityLevel();
    GetDlgItem(kUpdateId)->EnableWindow(level >= kManagerLevel && !m_showingCalibrationData && !busy() && remote);
    GetDlgItem(kBannerId)->ShowWindow(level < kManagerLevel ? ui::SW_SHOW : ui::SW_HIDE);
}

TubeCalibrationListPage TlxCalView::printedList() {
    TubeCalibrationListPage page;
    page.tube = tubeIndex() + 1;
    page.bulb = bulbNumber();
    page.tubeSerial = GetDlgItemText(kTubeSerialId);
    page.c = m_currentC;
    page.e = m_currentE;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        // Among samples the selection decides what is printed; a stored calibration record is
        // printed whole.
        if (!m_showingCalibrationData && !(m_list.GetItemState(row, ui::LVIS_SELECTED) & ui::LVIS_SELECTED))
            continue;
        std::array<std::wstring, 7> cells;
        for (int column = 0; column < 7; ++column)
            cells[std::size_t(column)] = m_list.GetItemText(row, column);
        page.rows.push_back(std::move(cells));
    }
    return page;
}

void TlxCalView::OnPrint() {
    // The page is taken before the dialog opens, so a refresh or a finished update handled
    // meanwhile does not change what is printed.
    const TubeCalibrationListPage page = printedList();
    KV_COMMONGUI::KVPrintDialog dialog;
    if (dialog.DoModal() != ui::IDOK)
        return;
    std::unique_ptr<ui::CDC> dc = dialog.CreatePrinterDC();
    if (!dc)
        return;
    ui::ResourceModuleScope resources(moduleResources());
    PrintTubeCalibrationList(*dc, page);
    // A printer driver may leave floating-point exceptions unmasked or flags raised.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(FE_DFL_ENV);
}

void TlxCalView::OnDestroy() {
    if (m_timerId != 0)
        KillTimer(m_timerId);
    // With the identifier at 0, a timer message that still arrives is ignored by OnTimer, which
    // would otherwise reach for controls being destroyed.
    m_timerId = 0;
    CView::OnDestroy();
}

} // namespace TLX60
