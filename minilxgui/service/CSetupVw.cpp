/*
 * Shows the instrument's serial number and option bits as boxes and sends changes back.
 * ShowSettings fills the boxes from the data record and narrows them by firmware and by the
 * options that exclude each other; the click handlers apply such rules again while the user edits,
 * and OptionBytes turns the boxes back into two bytes. After a send, m_wait judges the replies
 * that the relay brings in, and the tick ends a wait that has run too long. Follow-up work is
 * posted to the window, so it runs after the current handler.
 */
#include "minilxgui/service/CSetupVw.h"

#include "legacy/driver/IViscometerServices.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/ReplyRelay.h"
#include "platform/system/Format.h"
#include "platform/system/Messages.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/MessageBox.h"
#include "utilities/IClock.h"

namespace MINI_LX {

namespace ui = platform::ui;

namespace {
constexpr std::uint8_t kThermistor2K = 0x04; // byte 1: no box, kept as the instrument has it
// Versions are in hundredths, so 235 stands for 2.35. The stirring limit is compared with "greater
// than", which makes 235 the first version that has it, as in the table below; the other limits
// are compared with "at least".
constexpr int kFirmwareLaterOptions = 200, kFirmware15Positions = 226, kFirmwareMultiTemperature = 202,
              kFirmwareHighTemperature = 228, kFirmwareOverdrawSeconds = 235, kFirmwareStirring = 234; // above
} // namespace

// A row holds the box, the option byte (1 or 2), the bit in it and the lowest firmware that knows
// the option. Showing, sending and the simulation check all go through this table, so a wrong row
// would go wrong in all three.
const CSetupVw::Option CSetupVw::kOptions[15] = {
    {kMotorTray, 1, 0x01, 0},          {kRs485, 1, 0x02, 0},          {kLowTemperature, 1, 0x08, 200},
    {kVacuumChoke, 1, 0x10, 200},      {kTray25, 1, 0x20, 200},       {kPolymer, 1, 0x40, 200},
    {kMultiTemperature, 1, 0x80, 202}, {kOptical, 2, 0x01, 215},      {kWasteValve, 2, 0x02, 217},
    {kSingleBulb, 2, 0x04, 219},       {kTray15, 2, 0x08, 226},       {kHighTemperature, 2, 0x10, 228},
    {kThreeSolvents, 2, 0x20, 229},    {kOverdrawSeconds, 2, 0x40, 235}, {kShaftStirring, 2, 0x80, 235},
};

CSetupVw::CSetupVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, 1011, 601, 39, 1000, L"") {
    onControl(kUpdateSerial, ui::BN_CLICKED, [this] { OnUpdateSerialNumber(); });
    onControl(kUpdateOptions, ui::BN_CLICKED, [this] { OnUpdateOptions(); });
    onControl(kClose, ui::BN_CLICKED, [this] {
        if (!Waiting())
            CloseFrame();
        else
            ui::MessageBeep(ui::MB_ICONHAND);
    });
    // The two tray sizes exclude each other: ticking one clears the other, while unticking leaves
    // both off, which is also a valid choice.
    onControl(kTray15, ui::BN_CLICKED, [this] {
        if (Checked(kTray15))
            Set(kTray25, false);
    });
    onControl(kTray25, ui::BN_CLICKED, [this] {
        if (Checked(kTray25))
            Set(kTray15, false);
    });
    onControl(kMotorTray, ui::BN_CLICKED, [this] { OnMotorTray(); });
    onControl(kLowTemperature, ui::BN_CLICKED, [this] { OnLowTemperature(); });
    for (int box : {kPolymer, kMultiTemperature, kHighTemperature, kOverdrawSeconds})
        onControl(box, ui::BN_CLICKED, [this] { OnExcludingLowTemperature(); });
    onMessage(kReply, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        TakeReplies();
        return 0;
    });
    onMessage(kShowFailure, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowFailure();
        return 0;
    });
    onMessage(kShowSettings, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowSettings();
        return 0;
    });
    onMessage(kAskModel, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        // The message may still be handled after OnDestroy has dropped the relay, hence the test
        // for null.
        if (m_replies)
            Viscometer().QueryModelType(m_replies.get());
        return 0;
    });
    // A command not yet answered keeps the frame open.
    onMessage(38144, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        if (!Waiting())
            return 0;
        ui::MessageBeep(ui::MB_ICONHAND);
        return 1;
    });
}

CSetupVw::~CSetupVw() = default;

// The 25 bit is tested first and wins if both size bits are set. With neither, a motor tray counts
// 10 positions and a tray without a motor 20.
int CSetupVw::TrayPositions(std::uint8_t optionsA, std::uint8_t optionsB) {
    if (optionsA & C_Viscometer::kFlagA25Positions)
        return 25;
    if (optionsB & C_Viscometer::kFlagB15Positions)
        return 15;
    return (optionsA & C_Viscometer::kFlagAMotorTray) ? 10 : 20;
}

int CSetupVw::Firmware() const { return Viscometer().FirmwareHundredths(); }

void CSetupVw::Set(int box, bool checked) { CheckDlgButton(box, checked ? 1 : 0); }

void CSetupVw::Disable(int box) {
    // The box is cleared as well as disabled, because OptionBytes looks only at the check mark and
    // would still send the bit of a ticked, disabled box.
    Set(box, false);
    EnableControl(box, false);
}

bool CSetupVw::OnCreated() {
    m_replies = std::make_unique<ReplyRelay>(Viscometer(), GetSafeHwnd(), kReply);
    if (auto* edit = dynamic_cast<ui::CEdit*>(GetDlgItem(kSerialNumber)))
        edit->LimitText(int(kSerialLength));
    ShowSettings();
    return true;
}

void CSetupVw::ShowSettings() {
    // The values are copied under one lock, so they belong together, and the lock is not held
    // while the controls are changed.
    std::wstring serial;
    std::uint8_t a = 0, b = 0;
    int positions = 0;
    {
        std::lock_guard lock(Viscometer().Data());
        serial = Viscometer().Data().serialNumber;
        a = Viscometer().Data().flagsA;
        b = Viscometer().Data().flagsB;
        positions = Viscometer().Data().traySize;
    }
    const int firmware = Firmware();
    // What the firmware knows, before the rules below narrow it (a click may have narrowed it more).
    for (const Option& option : kOptions)
        EnableControl(option.box, firmware >= option.firmware);
    const auto trim = [](std::wstring text) {
        // A text of blanks only has no first character to cut from and becomes empty.
        const auto first = text.find_first_not_of(L' '), last = text.find_last_not_of(L' ');
        return first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
    };
    SetDlgItemText(kSerialNumber, trim(serial));

    Set(kMotorTray, a & 0x01);
    // The 15 and 25 position sizes are offered only with a motor tray, and then only from the
    // firmware that knows them.
    if (a & 0x01) {
        EnableControl(kTray25, firmware >= kFirmwareLaterOptions);
        EnableControl(kTray15, firmware >= kFirmware15Positions);
    } else {
        Disable(kTray25);
        Disable(kTray15);
    }
    Set(kRs485, a & 0x02);
    Set(kLowTemperature, a & 0x08);
    // Low temperature rules out polymer, multi-temperature and high temperature, and it is the
    // setting under which shaft stirring is offered here.
    if (a & 0x08) {
        for (int box : {kPolymer, kMultiTemperature, kHighTemperature})
            Disable(box);
        EnableControl(kShaftStirring, firmware > kFirmwareStirring);
    } else {
        Disable(kShaftStirring);
    }
    Set(kShaftStirring, b & 0x80);
    Set(kVacuumChoke, a & 0x10);
    const std::pair<int, bool> excluding[] = {{kPolymer, a & 0x40}, {kMultiTemperature, a & 0x80},
                                              {kHighTemperature, b & 0x10}};
    // This is the same exclusion seen from the other side: with a = 0x40 the polymer box is
    // ticked, and low temperature and shaft stirring are cleared and disabled.
    for (const auto& [box, on] : excluding) {
        Set(box, on);
        if (on) {
            Disable(kLowTemperature);
            Disable(kShaftStirring);
        }
    }
    Set(kOptical, b & 0x01);
    Set(kWasteValve, b & 0x02);
    Set(kSingleBulb, b & 0x04);
    Set(kThreeSolvents, b & 0x20);
    // Overdraw seconds need both firmware 2.35 and an instrument without the low temperature
    // option.
    if (firmware >= kFirmwareOverdrawSeconds && !(a & 0x08)) {
        EnableControl(kOverdrawSeconds, true);
        Set(kOverdrawSeconds, b & 0x40);
    } else {
        Disable(kOverdrawSeconds);
    }
    Set(kTray25, a & 0x20);
    // The 15 box yields to the 25 bit, the same precedence as in TrayPositions, so the two are not
    // shown ticked together.
    Set(kTray15, !(a & 0x20) && (b & 0x08));

    const int wanted = TrayPositions(a, b);
    // The tray size follows from the option bits. It is written and stored only when it differs,
    // so showing unchanged settings again saves nothing.
    if (wanted != positions) {
        {
            std::lock_guard lock(Viscometer().Data());
            Viscometer().Data().traySize = wanted;
        }
        // The archive reports its own failure; the view goes on with the driver's new count.
        Viscometer().StoreSettingsChecked();
    }
}

std::pair<std::uint8_t, std::uint8_t> CSetupVw::OptionBytes() const {
    std::uint8_t a = 0, b = 0;
    {
        std::lock_guard lock(Viscometer().Data());
        // Byte 1 starts from the thermistor bit alone. If that bit is set and the motor tray,
        // RS-485 and low temperature boxes are ticked, the result is 0x04 | 0x01 | 0x02 | 0x08 =
        // 0x0F.
        a = Viscometer().Data().flagsA & kThermistor2K;
    }
    for (const Option& option : kOptions) {
        if (!Checked(option.box))
            continue;
        (option.byte == 1 ? a : b) |= option.bit;
    }
    return {a, b};
}

void CSetupVw::OnMotorTray() {
    const int firmware = Firmware();
    if (Checked(kMotorTray)) {
        EnableControl(kTray25, firmware >= kFirmwareLaterOptions);
        EnableControl(kTray15, firmware >= kFirmware15Positions);
    } else {
        Disable(kTray25);
        Disable(kTray15);
    }
}

void CSetupVw::OnLowTemperature() {
    const int firmware = Firmware();
    if (Checked(kLowTemperature)) {
        // The vacuum choke follows the low temperature box both ways, but its own box stays usable
        // and can be changed afterwards.
        Set(kVacuumChoke, true);
        for (int box : {kMultiTemperature, kPolymer, kHighTemperature, kOverdrawSeconds})
            Disable(box);
        EnableControl(kShaftStirring, firmware > kFirmwareStirring);
    } else {
        Set(kVacuumChoke, false);
        Disable(kShaftStirring);
        EnableControl(kMultiTemperature, firmware >= kFirmwareMultiTemperature);
        EnableControl(kPolymer, firmware >= kFirmwareLaterOptions);
        EnableControl(kHighTemperature, firmware >= kFirmwareHighTemperature);
        Set(kOverdrawSeconds, false);
        // An instrument that does not know overdraw seconds keeps the box disabled.
        EnableControl(kOverdrawSeconds, firmware >= kFirmwareOverdrawSeconds);
    }
}

void CSetupVw::OnExcludingLowTemperature() {
    bool any = false;
    // The four options may be combined with each other, so low temperature comes back only when
    // the last one is cleared: with polymer and multi-temperature ticked, unticking polymer alone
    // changes nothing.
    for (int box : {kPolymer, kMultiTemperature, kHighTemperature, kOverdrawSeconds})
        any = any || Checked(box);
    if (any) {
        Disable(kLowTemperature);
        Disable(kShaftStirring);
        return;
    }
    const int firmware = Firmware();
    EnableControl(kLowTemperature, firmware >= kFirmwareLaterOptions);
    EnableControl(kShaftStirring, firmware > kFirmwareStirring);
}

void CSetupVw::OnUpdateSerialNumber() {
    // Cutting and then padding with blanks makes the text exactly kSerialLength long. The stored
    // number is padded likewise below, so trailing blanks do not count as a change.
    std::wstring text = GetDlgItemText(kSerialNumber).substr(0, kSerialLength);
    text.resize(kSerialLength, L' ');
    if (Viscometer().IsSimulated()) {
        std::wstring serial;
        {
            std::lock_guard lock(Viscometer().Data());
            serial = Viscometer().Data().serialNumber;
        }
        serial.resize(kSerialLength, L' ');
        // A simulated instrument keeps its number: a different one is replaced by the stored one
        // on screen and explained, while an unchanged one goes on to the normal send.
        if (serial != text) {
            ShowSettings();
            ModuleResourceScope resources;
            TellSimulationKeeps(ModuleString(kStrSimulatedKeepsSerial));
            return;
        }
    }
    Viscometer().SendSerialNumber(text, m_replies.get());
    StartWaiting();
}

void CSetupVw::OnUpdateOptions() {
    const auto [a, b] = OptionBytes();
    // A refusal has already reset the boxes and told the user, so nothing is sent and no wait
    // begins.
    if (RefusedBySimulation(a, b))
        return;
    // Old firmware refuses the command: the view still waits, and says so at the time-out.
    Viscometer().SendInstrumentOptions(true, a, b, m_replies.get());
    StartWaiting();
}

void CSetupVw::StartWaiting() {
    // A second command while one is out keeps the first one's time.
    m_wait.Begin(Viscometer().Clock().now());
    // Both buttons stay off until an answer completes the command or the tick finds the time used
    // up.
    EnableUpdates(false);
}

void CSetupVw::EnableUpdates(bool on) {
    EnableControl(kUpdateSerial, on);
    EnableControl(kUpdateOptions, on);
}

void CSetupVw::TakeReplies() {
    if (!m_replies)
        return;
    for (const std::wstring& reply : m_replies->Take()) {
        // The wait object decides what a reply means for the command under way; replies that do
        // not concern it come back as "nothing".
        switch (m_wait.Answer(reply)) {
        case LX_41::SetupCommandWait::Next::done:
            EnableUpdates(true);
            break;
        case LX_41::SetupCommandWait::Next::askModel:
            // The model query goes out from its own message, after this loop has handled the
            // remaining replies.
            platform::messages::postMessage(GetSafeHwnd(), kAskModel, 0, 0);
            break;
        case LX_41::SetupCommandWait::Next::refused:
            // The failure box is posted too, since opening it here would run a message loop in the
            // middle of the replies.
            platform::messages::postMessage(GetSafeHwnd(), kShowFailure, 0, 0);
            break;
        case LX_41::SetupCommandWait::Next::nothing:
            break;
        }
    }
}

bool CSetupVw::RefusedBySimulation(std::uint8_t a, std::uint8_t b) {
    if (!Viscometer().IsSimulated())
        return false;
    std::uint8_t hasA = 0, hasB = 0;
    {
        std::lock_guard lock(Viscometer().Data());
        hasA = Viscometer().Data().flagsA;
        hasB = Viscometer().Data().flagsB;
    }
    std::wstring changed;
    for (const Option& option : kOptions) {
        const std::uint8_t wanted = option.byte == 1 ? a : b, has = option.byte == 1 ? hasA : hasB;
        // The exclusive-or leaves the bits that differ: wanted 0x03 against 0x01 gives 0x02, so
        // only the RS-485 box is named. The thermistor bit has no row and is not compared.
        if ((wanted ^ has) & option.bit) {
            std::wstring name = GetDlgItemText(option.box);
            // In a control's text the ampersand marks the access key and does not belong in a
            // message.
            std::erase(name, L'&');
            changed += (changed.empty() ? L"" : L", ") + name;
        }
    }
    if (changed.empty())
        return false;
    // The boxes go back to the instrument's own options before the message opens, so the screen
    // already agrees with what it says.
    ShowSettings();
    ModuleResourceScope resources;
    TellSimulationKeeps(platform::format::formatW(std::locale::classic(), ModuleString(kStrSimulatedKeepsOptions), changed));
    return true;
}

void CSetupVw::TellSimulationKeeps(const std::wstring& text) {
    ui::MessageBeep(ui::MB_ICONASTERISK);
    ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONINFORMATION);
}

void CSetupVw::ShowFailure() {
    ModuleResourceScope resources;
    ui::MessageBeep(ui::MB_ICONASTERISK);
    ui::AfxMessageBox(ModuleString(kStrNotTaken), ui::MB_OK | ui::MB_ICONINFORMATION);
}

void CSetupVw::OnTick() {
    UpdateCaption();
    // The limit is the driver's command time-out, measured on the instrument's clock, the same one
    // that StartWaiting reads.
    if (!m_wait.Expired(Viscometer().Clock().now(), std::chrono::milliseconds(Viscometer().GetCommandTimeout())))
        return;
    EnableUpdates(true);
    // The order of the two posts matters: the boxes show the record's values again before the
    // failure message opens on top of them.
    platform::messages::postMessage(GetSafeHwnd(), kShowSettings, 0, 0);
    platform::messages::postMessage(GetSafeHwnd(), kShowFailure, 0, 0);
}

void CSetupVw::OnDestroy() {
    // The frame can be destroyed with a command still unanswered; the beep is then the only sign
    // that its result will not be shown.
    if (Waiting())
        ui::MessageBeep(ui::MB_ICONHAND);
    m_replies.reset(); // no answer reaches the view from now on
    CServiceView::OnDestroy();
}

} // namespace MINI_LX
