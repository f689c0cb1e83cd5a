/*
 * Sends one factory setting at a time and follows its answers through messages posted to the view
 * itself. An Update button calls Send, which starts m_wait and hands m_answers to the driver as
 * the client; each reply reaches OnAnswer on the reading thread, which moves m_wait on and posts
 * what is to happen next. The message handlers then do the window work, or send the model query,
 * on the GUI thread. The timer tick ends a wait that has run out of time.
 */
#include "legacygui/config/CSetupVw.h"

#include "appcore/frames/CChildFrame.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/CommandWait.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/controls/CIdEdit.h"
#include "platform/ui/MessageBox.h"

namespace LX_41 {

namespace ui = platform::ui;

// Nobody waits on it: the view takes each answer as it comes, and the wait's withdrawal on going is
// what the view keeps it for.
class CSetupVw::Answers final : public CommandWait {
public:
    Answers(C_Viscometer& driver, CSetupVw& view) : CommandWait(driver), m_view(view) {}
    void onCommandResponse(std::wstring reply) override { m_view.OnAnswer(reply); }

private:
    CSetupVw& m_view;
};

CSetupVw::CSetupVw(CTrayViscometer& instrument, std::wstring actionName, unsigned templateId)
    : CFormCfgVw(instrument, std::move(actionName), templateId, kTitle, kTimer, {}) {
    onCommand(kUpdateSerial, [this] {
        // Filtered first and cut afterwards, so that characters the filter drops do not use up the
        // 16 places.
        const std::wstring text = KeepIdCharacters(GetDlgItemText(kSerial)).substr(0, 16);
        Send([this, text](CommandClient* client) { return Driver().SendSerialNumber(text, client); });
    });
    onCommand(kUpdateSolvent, [this] {
        const bool dual = IsDlgButtonChecked(kDual);
        Send([this, dual](CommandClient* client) { return Driver().SendInstrumentOptions(dual, client); });
    });
    onCommand(kUpdateTemperature, [this] {
        const bool high = IsDlgButtonChecked(kHigh);
        Send([this, high](CommandClient* client) { return Driver().SendOTSetting(high, client); });
    });
    onCommand(kClose, [this] { CloseFrame(); });
    onControl(kSerial, ui::EN_CHANGE, [this] {
        // A change notice that comes before OnCreated has made the edit finds no m_serial.
        if (m_serial)
            m_serial->Sanitize();
    });
    onMessage(kRefusedMessage, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ui::MessageBeep(ui::MB_ICONHAND);
        ui::AfxMessageBox(ModuleString(kStrRefused), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return 0;
    });
    onMessage(kShowMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowSettings();
        return 0;
    });
    onMessage(kQueryMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        // OnDestroy drops m_answers; a query posted before that has no client any more and is not
        // sent.
        if (m_answers)
            Driver().QueryModelType(m_answers.get());
        return 0;
    });
    onMessage(kIdleMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        // Pending is asked when the message is handled, not when it was posted, so a command begun
        // in between keeps the buttons disabled.
        EnableUpdates(!Pending());
        return 0;
    });
    // The frame's close box waits for the instrument's answer; the Close button does not.
    onMessage(CChildFrame::kCloseRequestMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        const bool pending = Pending();
        if (pending)
            ui::MessageBeep(ui::MB_ICONHAND);
        return pending ? 1 : 0;
    });
}

bool CSetupVw::Pending() const { return m_wait.Pending(); }

bool CSetupVw::OnCreated() {
    m_answers = std::make_unique<Answers>(Driver(), *this);
    m_serial = std::make_unique<CIdEdit>();
    m_serial->SubclassDlgItem(kSerial, this);
    m_serial->LimitText(16);
    ShowSettings();
    return true;
}

void CSetupVw::ShowSettings() {
    ViscometerData& data = Driver().Data();
    // Held over all the reads, so that the serial number and both options come from one state of
    // the record.
    std::lock_guard lock(data);
    SetDlgItemText(kSerial, data.serialNumber);
    CheckDlgButton(kDual, data.dualSolvent != 0);
    CheckDlgButton(kSingle, data.dualSolvent == 0);
    CheckDlgButton(kHigh, data.highTemperature != 0);
    CheckDlgButton(kLow, data.highTemperature == 0);
}

void CSetupVw::EnableUpdates(bool on) {
    for (int id : {kUpdateSerial, kUpdateSolvent, kUpdateTemperature})
        EnableControl(id, on);
}

void CSetupVw::Send(const std::function<bool(CommandClient*)>& send) {
    // The wait begins before the command goes out, because the answer may arrive on the reading
    // thread before send returns.
    if (!m_answers || !m_wait.Begin(Driver().Clock().now()))
        return;
    EnableUpdates(false);
    if (send(m_answers.get()))
        return;
    // Nothing was queued (a text the instrument cannot take).
    m_wait.Withdraw();
    EnableUpdates(true);
    PostMessage(kRefusedMessage);
}

void CSetupVw::OnAnswer(const std::wstring& reply) {
    // Posting returns without waiting for the GUI thread. That matters in OnDestroy, where the GUI
    // thread itself waits for an answer being delivered: a blocking send from here could hang
    // both.
    switch (m_wait.Answer(reply)) {
    case SetupCommandWait::Next::done:
        PostMessage(kIdleMessage);
        break;
    // An acknowledged update is only half way: the query goes out with the same client, and its
    // reply comes back through this method.
    case SetupCommandWait::Next::askModel:
        PostMessage(kQueryMessage);
        break;
    case SetupCommandWait::Next::refused:
        PostMessage(kRefusedMessage);
        break;
    case SetupCommandWait::Next::nothing:
        break;
    }
}

void CSetupVw::OnTick() {
    if (!m_wait.Expired(Driver().Clock().now(), std::chrono::milliseconds(Driver().GetCommandTimeout())))
        return;
    EnableUpdates(true);
    // Posted ahead of the refusal, so the controls show the record's values again before the
    // message box opens.
    PostMessage(kShowMessage);
    PostMessage(kRefusedMessage);
}

void CSetupVw::OnDestroy() {
    m_answers.reset(); // waits for an answer being delivered
    CFormCfgVw::OnDestroy();
}

// Here, where Answers is complete.
CSetupVw::~CSetupVw() = default;

} // namespace LX_41
