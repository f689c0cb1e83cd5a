/*
 * Lets a user play the physical side of a simulated MiniLX by hand, on a sheet with two pages.
 * SimulatedMiniLXOf looks for the simulator behind the instrument's port, and the view builds its
 * pages only when there is one, because they use the pointer unchecked. A click goes from the
 * box's handler straight into the simulator, so OK and Cancel differ only in that OK calls the
 * pages' OnOK first. In the other direction, a one-second timer on each page reads back states
 * that the simulation changes itself.
 */
#include "minilxgui/service/CSimulatorVw.h"

#include "appcore/frames/CChildFrame.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/MessageBox.h"

#include <mutex>
#include <tuple>

namespace MINI_LX {

namespace ui = platform::ui;

// Both casts must succeed. If either fails the device is released too, so the two members are set
// together or null together. The simulator pointer owns nothing and stays good only while somebody
// holds the device, which is why each page keeps its own copy of this struct.
SimulatedMiniLXOf::SimulatedMiniLXOf(C_Viscometer& instrument) : device(instrument.SimulatedDevice()) {
    if (auto* port = dynamic_cast<LX_41::SimulatedPortDevice*>(device.get()))
        simulator = dynamic_cast<SimulatedViscometer*>(&port->Instrument());
    if (!simulator)
        device.reset();
}

// ---- CIOPage ----

CIOPage::CIOPage(C_Viscometer& instrument, SimulatedMiniLXOf simulated)
    : CPropertyPage(kTemplate), m_instrument(instrument), m_simulated(std::move(simulated)) {
    // The index is captured by value because the loop variable is gone when a click arrives. It is
    // both the place in kSensor and the sensor number the simulator gets.
    for (int sensor = 0; sensor < int(kSensor.size()); ++sensor)
        onControl(kSensor[std::size_t(sensor)], ui::BN_CLICKED, [this, sensor] { OnSensor(sensor); });
    onControl(kCupUp, ui::BN_CLICKED, [this] { OnCupUp(); });
    onControl(kFull, ui::BN_CLICKED, [this] { OnFull(); });
    onControl(kEmpty, ui::BN_CLICKED, [this] { OnEmpty(); });
}

bool CIOPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    {
        // The lock covers only this read. The answer is kept in m_motorised, which decides for the
        // life of the page whether the box drives the tray or the cup.
        std::lock_guard lock(m_instrument.Data());
        m_motorised = (m_instrument.Data().flagsA & C_Viscometer::kFlagAMotorTray) != 0;
    }
    SetDlgItemText(kCupUp, ModuleString(m_motorised ? kStrTrayIn : kStrCupUp));
    CheckDlgButton(kCupUp, Simulator().CupUp());
    CheckDlgButton(kFull, Simulator().SolventFull());
    CheckDlgButton(kEmpty, Simulator().SolventEmpty());
    m_timerRunning = SetTimer(kTimer, 1000) != 0;
    return true;
}

void CIOPage::OnSensor(int sensor) {
    Simulator().SetSensorCovered(sensor, IsDlgButtonChecked(kSensor[std::size_t(sensor)]) != 0);
}

void CIOPage::OnCupUp() {
    const bool up = IsDlgButtonChecked(kCupUp) != 0;
    if (m_motorised)
        Simulator().SetTrayIn(up);
    else
        Simulator().SetCupUp(up);
}

void CIOPage::OnFull() {
    // Full and empty exclude each other: checking one clears the other's box, and both switches go
    // over in one call. Unchecking keeps the other switch as the simulator has it, so from full on
    // and empty off it sends (false, false), a chamber neither full nor empty.
    if (IsDlgButtonChecked(kFull)) {
        CheckDlgButton(kEmpty, 0);
        Simulator().SetSolventSwitches(true, false);
    } else {
        Simulator().SetSolventSwitches(false, Simulator().SolventEmpty());
    }
}

void CIOPage::OnEmpty() {
    if (IsDlgButtonChecked(kEmpty)) {
        CheckDlgButton(kFull, 0);
        Simulator().SetSolventSwitches(false, true);
    } else {
        Simulator().SetSolventSwitches(Simulator().SolventFull(), false);
    }
}

void CIOPage::OnTimer(ui::UINT_PTR id) {
    // Without a tray the simulation lowers the cup itself at the end of a wash.
    if (id == kTimer && !m_motorised)
        CheckDlgButton(kCupUp, Simulator().CupUp());
}

void CIOPage::OnDestroy() {
    // The flag is set only when SetTimer succeeded, so a timer that never started is not killed.
    if (m_timerRunning)
        KillTimer(kTimer);
    m_timerRunning = false;
    // The switches only: a motorised tray's controller keeps its T axis.
    Simulator().SetCupUp(false);
    // The same pair that checking the empty box sends.
    Simulator().SetSolventSwitches(false, true);
    CPropertyPage::OnDestroy();
}

// ---- CSensorControlPage ----

CSensorControlPage::CSensorControlPage(SimulatedMiniLXOf simulated)
    : CPropertyPage(kTemplate), m_simulated(std::move(simulated)) {
    // The handlers keep a reference to the row. That works because kRows is static and outlives
    // the page; looping over copies would leave the references dangling.
    for (const Row& row : kRows) {
        onControl(row.mask, ui::BN_CLICKED, [this, &row] { OnMask(row); });
        for (int sensor = 0; sensor < 3; ++sensor)
            onControl(row.boxes[std::size_t(sensor)], ui::BN_CLICKED, [this, &row, sensor] { OnSensor(row, sensor); });
    }
}

bool CSensorControlPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (const Row& row : kRows)
        for (int sensor = 0; sensor < 3; ++sensor)
            CheckDlgButton(row.boxes[std::size_t(sensor)], Bit(row.reg, sensor));
    m_timerRunning = SetTimer(kTimer, 1000) != 0;
    RefreshMasks();
    return true;
}

// The shift binds tighter than the mask, so this is (register >> sensor) & 1: with a register of
// binary 101, sensor 2 gives true and sensor 1 false.
bool CSensorControlPage::Bit(Register r, int sensor) const { return (Simulator().ReadSensors(r) >> sensor & 1) != 0; }

void CSensorControlPage::RefreshMasks() {
    for (const Row& row : kRows) {
        const bool polled = Simulator().SensorPolled(row.reg);
        CheckDlgButton(row.mask, polled);
        for (int box : row.boxes)
            if (ui::CWnd* control = GetDlgItem(box))
                control->EnableWindow(polled);
    }
}

// The row's boxes follow at once instead of waiting up to a second for RefreshMasks to do the
// same.
void CSensorControlPage::OnMask(const Row& row) {
    const bool on = Checked(row.mask);
    Simulator().SetSensorPolled(row.reg, on);
    for (int box : row.boxes)
        if (ui::CWnd* control = GetDlgItem(box))
            control->EnableWindow(on);
}

void CSensorControlPage::Refuse(int box) {
    ui::MessageBeep(ui::MB_ICONHAND);
    CheckDlgButton(box, 0);
}

void CSensorControlPage::OnSensor(const Row& row, int sensor) {
    const int box = row.boxes[std::size_t(sensor)];
    const bool on = Checked(box);
    // Only a check can be refused: an uncheck always clears the bit the box shows.
    if (on) {
        // The faults come from the simulator's registers, while the opened and shorted cases below
        // look at each other's boxes. A faulty sensor cannot be learned or enabled, and enabling
        // also needs it learned.
        const bool faulty = Bit(Register::kOpened, sensor) || Bit(Register::kShorted, sensor);
        bool refused = false;
        switch (row.reg) {
        case Register::kLearned:
            refused = faulty;
            break;
        case Register::kEnabled:
            refused = faulty || !Bit(Register::kLearned, sensor);
            break;
        case Register::kOpened:
            // Opened and shorted exclude each other. The fixed indices rely on the order of kRows:
            // 2 is the opened row, 3 the shorted one.
            refused = Checked(kRows[3].boxes[std::size_t(sensor)]);
            break;
        default:
            refused = Checked(kRows[2].boxes[std::size_t(sensor)]);
            break;
        }
        // This has to come before SetSensorBit, so that a refused check never reaches the
        // simulator.
        if (refused) {
            Refuse(box);
            return;
        }
    }
    Simulator().SetSensorBit(row.reg, sensor, on);
    if (row.reg == Register::kLearned) {
        // A learn check is requested only when all three sensors are learned or none is. Checking
        // them one after another gives 0x01, 0x03 and 0x07, and only the last asks for it.
        const std::uint8_t learned = Simulator().ReadSensors(Register::kLearned) & 0x07;
        if (learned == 0x07 || learned == 0)
            Simulator().RequestLearnCheck();
    }
}

void CSensorControlPage::OnTimer(ui::UINT_PTR id) {
    if (id == kTimer)
        RefreshMasks();
}

void CSensorControlPage::OnDestroy() {
    if (m_timerRunning)
        KillTimer(kTimer);
    m_timerRunning = false;
    CPropertyPage::OnDestroy();
}

// ---- CSimulatorVw ----

namespace {
constexpr unsigned kTitle = 611; // "miniLX Simulator", the action's description
} // namespace

CSimulatorVw::CSimulatorVw(C_Viscometer& instrument, const std::wstring&)
    : KV_COMMONGUI::CConfigView(static_cast<ViscometerInstrument&>(instrument), ModuleString(kTitle),
                                TemplateForLanguage(149, 6004), ModuleString(350), ModuleString(351)),
      m_simulated(instrument) {
    // Without a simulator the pages stay null, and CreateView returns before it would use them.
    if (m_simulated.simulator) {
        ModuleResourceScope resources; // the pages' templates are the module's
        m_io = std::make_shared<CIOPage>(instrument, m_simulated);
        m_sensors = std::make_shared<CSensorControlPage>(m_simulated);
    }
}

bool CSimulatorVw::CreateView(CChildFrame* frame) {
    if (!m_simulated.simulator || !Create(frame))
        return false;
    HideHelpBtn();
    HideDefaultsBtn();
    HideSecurityBanner();
    // OK and Cancel where this view has them: along the left of the sheet.
    const ui::CRect sheet = RectSheet();
    const int width = sheet.right - sheet.left;
    const int top = sheet.bottom - 40, height = 33; // the row the base lays its buttons in
    // The pairs are percentages of the sheet's width. On a sheet 500 wide, OK starts at 5 and is
    // 105 wide, and Cancel starts at 245 and is 95 wide.
    for (auto [id, from, to] : {std::tuple{int(ui::IDOK), 1, 22}, std::tuple{int(ui::IDCANCEL), 49, 68}})
        Button(id).MoveWindow(sheet.left + from * width / 100, top, (to - from) * width / 100, height, true);
    AddPage(m_io);
    AddPage(m_sensors);
    SetActivePage(0);
    return true;
}

void CSimulatorVw::OnOK() {
    m_io->OnOK();
    m_sensors->OnOK();
    CloseFrame();
}

void CSimulatorVw::OnCancel() { CloseFrame(); }

void CSimulatorVw::CloseFrame() {
    if (ui::CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

} // namespace MINI_LX
