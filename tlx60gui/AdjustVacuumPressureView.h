#pragma once

// The "Adjust Vacuum/Pressure" service window: one page per tube on which the technician opens the
// tube's valves for vacuum or for pressure (Start), turns the instrument's adjustment knob until its
// gauge reads the value the page gives, and closes them again (Stop). Each page shows twice a second
// whether its tube is ready, in use elsewhere, under local control or being adjusted. Only service
// users may adjust: the view refuses to open for anybody else, and a page refuses Start once the
// user is no longer one.

#include "framework/IActionThread.h"
#include "framework/IActionWatcher.h"
#include "kincoregui/config/CConfigView.h"
#include "platform/ui/CPropertyPage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
class IKinematicInstrumentStatus;
}

namespace TLX62 {

class CAdjustVacuumPressurePage : public platform::ui::CPropertyPage, public ORVANTA_CMN::IActionWatcher {
public:
    static constexpr unsigned kTemplateId = 3024;
    static constexpr int kInstructionId = 3068;
    static constexpr int kStartId = 3078;
    static constexpr int kVacuumId = 3108;
    static constexpr int kPressureId = 3110;
    static constexpr platform::ui::UINT kCloseRequestMessage = 38144;
    // Valve states sent by Start (vacuum, pressure) and by Stop.
    static constexpr wchar_t kVacuumCode[] = L"0D10";
    static constexpr wchar_t kPressureCode[] = L"3D02";
    static constexpr wchar_t kClosedCode[] = L"0";

    // With the module's resources current (strings and template).
    CAdjustVacuumPressurePage(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tube);
    ~CAdjustVacuumPressurePage() override;

    bool OnInitDialog() override;
    // The state of the tube shown; after creation and on the view's timer. GUI thread.
    void RefreshControls();
    // From a successful Start until the valves read closed again.
    bool adjusting() const { return m_running; }

    void onActionBegin(const std::wstring&) override {}
    void onActionFinish(const std::wstring&) override {}
    void onActionStatus(const std::wstring&, const std::wstring&) override {}

private:
    void OnModeChanged();
    void OnStart();
    bool SendValveStates(const std::wstring& code, bool hex);
    // Sends the Stop clicked, once no valve command runs any more.
    void sendPendingStop();
    bool commandUnderWay() const;
    std::shared_ptr<ORVANTA_CMN::IAction> valveAction(const std::wstring& code, bool hex);
    std::wstring tubeContext() const;
    std::wstring modeInstruction() const;
    void enableControls(bool start, bool modes);

    KV_COMMON::IKinematicInstrument& m_instrument;
    const std::uint8_t m_tube;
    bool m_running = false;
    // Stop was clicked and its command is not sent yet.
    bool m_stopPending = false;
    // The status read at the first refresh after the last valve command ended; only a later status
    // can tell what that command did.
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> m_statusAtCommandEnd;
    std::wstring m_vacuumText, m_pressureText, m_inUseText, m_localText;
    std::wstring m_startText, m_stopText;
    mutable std::mutex m_mutex;
    std::shared_ptr<ORVANTA_CMN::IActionThread> m_actionThread;
    std::shared_ptr<ORVANTA_CMN::IActionWatcher> m_watcher;
};

class CAdjustVacuumPressureView : public KV_COMMONGUI::CConfigView {
public:
    static constexpr platform::ui::UINT_PTR kTimerId = 17;
    static constexpr platform::ui::UINT kCloseRequestMessage = 38144;

    explicit CAdjustVacuumPressureView(KV_COMMONGUI::IInterimViscometerInstrument* instrument);
    ~CAdjustVacuumPressureView() override;

    // False, telling a user without service level why, when the view cannot be made.
    bool Create(platform::ui::CWnd* parent, int id = platform::ui::AFX_IDW_PANE_FIRST, platform::ui::DWORD style = kViewStyle,
                const platform::ui::CRect& rect = {}) override;
    void OnTimer(platform::ui::UINT_PTR id) override;

    const std::vector<std::shared_ptr<CAdjustVacuumPressurePage>>& Pages() const { return m_pages; }

protected:
    // "&Done": refused with a beep while a page is adjusting.
    void OnOK() override;
    void OnDestroy() override;

private:
    platform::ui::LRESULT VetoClose();
    void refreshPages();

    std::vector<std::shared_ptr<CAdjustVacuumPressurePage>> m_pages;
    std::vector<std::wstring> m_titles;
    platform::ui::UINT_PTR m_timerId = 0;
};

} // namespace TLX62
