/*
 * Changes the power level in two steps, each driven by its own timer. Save sends the value; the
 * set timer's ticks then wait for "SP" and for the tube to leave its power-setting state before
 * they send the query. "PL" ends the second step and posts the read-back, which compares the
 * stored level with m_requested. Both steps share m_waiting and m_ticks, so these are set anew
 * whenever a step begins or ends.
 */
#include "minilxgui/service/CSetPowerLevelDlg.h"

#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/ReplyRelay.h"
#include "platform/system/Messages.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {
constexpr int kSetTicks = 4, kQueryTicks = 8; // 2 s and 4 s of 500 ms ticks
} // namespace

CSetPowerLevelDlg::CSetPowerLevelDlg(C_Viscometer& instrument, ui::CWnd* parent)
    : CDialog(kTemplate, parent), m_instrument(instrument) {
    onControl(kSave, ui::BN_CLICKED, [this] { OnSave(); });
    onMessage(kReplyMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnReplies();
        return 0;
    });
    onMessage(kReadBackMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnReadBack();
        return 0;
    });
}

CSetPowerLevelDlg::~CSetPowerLevelDlg() = default;

// Entry 0 gives 3277 and entry 14 gives 26216. For odd entries the division drops a half: entry 1
// is 9831 / 2 = 4915.
std::uint16_t CSetPowerLevelDlg::EntryValue(int entry) { return std::uint16_t((entry + 2) * 3277 / 2); }

int CSetPowerLevelDlg::EntryOf(std::uint16_t value) {
    // Rounding makes up for the dropped half: 4915 gives 0.9997 and so entry 1. Values off the
    // scale go to the nearest end, 0 to the first entry and 65535 to the last.
    const int entry = int(std::round(2.0 * value / 3277.0 - 2.0));
    return std::clamp(entry, 0, kEntries - 1);
}

std::wstring CSetPowerLevelDlg::EntryText(int entry) { return ModuleString(kStrFirstEntry + unsigned(entry)); }

std::uint16_t CSetPowerLevelDlg::StoredLevel() {
    std::lock_guard lock(m_instrument.Data());
    return m_instrument.Data().powerLevel;
}

bool CSetPowerLevelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The relay posts to the dialog's window, so it can be made only once the handle exists.
    m_replies = std::make_unique<ReplyRelay>(m_instrument, GetSafeHwnd(), kReplyMessage);
    if (auto* levels = dynamic_cast<ui::CComboBox*>(GetDlgItem(kLevels))) {
        for (int entry = 0; entry < kEntries; ++entry)
            levels->AddString(EntryText(entry));
        levels->SetCurSel(EntryOf(StoredLevel()));
    }
    return true;
}

void CSetPowerLevelDlg::EnableDone(bool on) {
    if (ui::CWnd* done = GetDlgItem(ui::IDCANCEL))
        done->EnableWindow(on);
}

void CSetPowerLevelDlg::StartTimer(ui::UINT_PTR id) {
    // Timer IDs 51 and 52 become indexes 0 and 1; the flag stays false when the timer could not be
    // started.
    m_timers[id - kSetTimer] = SetTimer(id, 500) != 0;
}

void CSetPowerLevelDlg::StopTimer(ui::UINT_PTR id) {
    if (m_timers[id - kSetTimer])
        KillTimer(id);
    m_timers[id - kSetTimer] = false;
}

void CSetPowerLevelDlg::OnSave() {
    auto* levels = dynamic_cast<ui::CComboBox*>(GetDlgItem(kLevels));
    const int entry = levels ? levels->GetCurSel() : -1;
    if (entry < 0) {
        ModuleResourceScope resources;
        ui::AfxMessageBox(ModuleString(kStrNoLevel), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        if (levels)
            levels->SetFocus();
        return;
    }
    m_requested = EntryValue(entry);
    // If the send returns false there is no answer to wait for, and the next set tick goes
    // straight on to the tube state.
    m_waiting = m_instrument.SendPowerLevel(std::uint16_t(m_requested), m_replies.get());
    m_ticks = 0;
    StartTimer(kSetTimer);
    EnableDone(false);
}

void CSetPowerLevelDlg::OnReplies() {
    if (!m_replies)
        return;
    for (const std::wstring& reply : m_replies->Take()) {
        if (reply == L"SP") {
            m_waiting = false;
            m_ticks = 0;
        } else if (reply == L"PL") {
            m_waiting = false;
            m_ticks = 0;
            StopTimer(kQueryTimer);
            // Posted rather than called, because the read-back may open a message box and this
            // loop should be finished by then.
            platform::messages::postMessage(GetSafeHwnd(), kReadBackMessage, 0, 0);
        }
    }
}

void CSetPowerLevelDlg::TimedOut(ui::UINT_PTR id, unsigned message) {
    // The wait is cleared and the timer stopped before the message box opens: its message loop
    // would otherwise deliver further ticks and time out again.
    m_waiting = false;
    m_ticks = 0;
    StopTimer(id);
    m_instrument.SendAbort();
    ModuleResourceScope resources;
    ui::AfxMessageBox(ModuleString(message), ui::MB_OK | ui::MB_ICONSTOP);
    EnableDone(true);
}

void CSetPowerLevelDlg::OnTimer(ui::UINT_PTR id) {
    OnReplies(); // an answer that came with this tick counts first
    // The flag is checked as well as the ID, since a timer message already queued can still arrive
    // after the timer was stopped.
    if (id == kSetTimer && m_timers[0]) {
        if (m_waiting) {
            if (++m_ticks >= kSetTicks)
                TimedOut(kSetTimer, kStrSetTimeout);
            return;
        }
        // The set timer keeps running, so the state is looked at again with the next tick.
        if (m_instrument.GetTubeStatus() == kTubeStateSettingPower)
            return;
        StopTimer(kSetTimer);
        m_waiting = m_instrument.QueryPowerLevel(m_replies.get());
        m_ticks = 0;
        StartTimer(kQueryTimer);
    } else if (id == kQueryTimer && m_timers[1] && m_waiting) {
        if (++m_ticks >= kQueryTicks)
            TimedOut(kQueryTimer, kStrQueryTimeout);
    }
}

void CSetPowerLevelDlg::OnReadBack() {
    const int stored = StoredLevel();
    if (auto* levels = dynamic_cast<ui::CComboBox*>(GetDlgItem(kLevels)))
        levels->SetCurSel(EntryOf(std::uint16_t(stored)));
    // One step of difference is accepted: for a requested 21300 the readings 21299 to 21301 pass.
    if (stored < m_requested - 1 || stored > m_requested + 1) {
        ModuleResourceScope resources;
        ui::AfxMessageBox(ModuleString(kStrNotChanged), ui::MB_OK | ui::MB_ICONSTOP);
    }
    EnableDone(true);
}

void CSetPowerLevelDlg::OnCancel() {
    // The Done button carries the cancel ID, but a cancel that comes another way must be held back
    // too while an answer is awaited.
    if (m_waiting)
        return;
    CDialog::OnCancel();
}

void CSetPowerLevelDlg::OnDestroy() {
    StopTimer(kSetTimer);
    StopTimer(kQueryTimer);
    m_replies.reset(); // no answer reaches the dialog from now on
    CDialog::OnDestroy();
}

} // namespace MINI_LX
