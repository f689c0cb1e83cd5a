#pragma once

// Sets the power at which the tube sensors are trained (firmware 2.11 on) and reads it back: the
// set command, then, once the instrument has left its power-setting state, the query; each wait has
// its time-out, after which an abort goes out. "Done" stays disabled while a request is out. The
// driver's replies come through a relay to the GUI thread. Modal, GUI thread.

#include "platform/ui/CDialog.h"

#include <cstdint>
#include <memory>

namespace MINI_LX {

class C_Viscometer;
class ReplyRelay;

class ORVANTA_EXPORT CSetPowerLevelDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3052;
    static constexpr int kLevels = 1149, kSave = 1150;
    static constexpr platform::ui::UINT_PTR kSetTimer = 51, kQueryTimer = 52;
    static constexpr platform::ui::UINT kReplyMessage = 38425, kReadBackMessage = 38422;
    static constexpr unsigned kStrNoLevel = 360, kStrNotChanged = 361, kStrSetTimeout = 362, kStrQueryTimeout = 363;
    static constexpr int kEntries = 15;
    static constexpr unsigned kStrFirstEntry = 34400; // the entries' texts, 34400-34414
    static constexpr std::uint8_t kTubeStateSettingPower = 30;

    CSetPowerLevelDlg(C_Viscometer& instrument, platform::ui::CWnd* parent = nullptr);
    ~CSetPowerLevelDlg() override;

    // Entry i (0-14) is the value (i + 2) * 3277 / 2; a value selects the nearest entry.
    static std::uint16_t EntryValue(int entry);
    static int EntryOf(std::uint16_t value);
    // The combo box's text of an entry, in the user's language ("6.5 mW (default)").
    static std::wstring EntryText(int entry);

    bool OnInitDialog() override;
    void OnCancel() override;
    bool Waiting() const { return m_waiting; }
    // A tick of either timer, as the timers run them.
    void Tick(platform::ui::UINT_PTR id) { OnTimer(id); }

protected:
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void OnSave();
    void OnReplies();
    void OnReadBack();
    void StartTimer(platform::ui::UINT_PTR id);
    void StopTimer(platform::ui::UINT_PTR id);
    void TimedOut(platform::ui::UINT_PTR id, unsigned message);
    void EnableDone(bool on);
    std::uint16_t StoredLevel();

    C_Viscometer& m_instrument;
    std::unique_ptr<ReplyRelay> m_replies;
    int m_requested = -1;
    bool m_waiting = false;
    int m_ticks = 0;
    bool m_timers[2] = {false, false};
};

} // namespace MINI_LX
