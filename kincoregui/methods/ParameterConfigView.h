#pragma once

// The configuration window of one family of configuration actions: a page per tube (Tube 1,
// Tube 2, ...) with the parameters of that tube's actions. A 500 ms timer keeps each page editable
// exactly while the instrument is idle on that tube and under remote control; every switch drops
// the page's unsaved edits. During a save the Close button is disabled and closing is refused.
// GUI thread, except the save notifications (see onActionBegin).

#include "framework/ActionWatcherFromThis.h"
#include "framework/IAction.h"
#include "framework/IActionWatcher.h"
#include "framework/ISecurityClient.h"
#include "kincoregui/config/CConfigView.h"
#include "kincoregui/config/ParameterConfigPage.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IDefaultInfoProvider;
}

namespace KV_COMMONGUI {

class ORVANTA_EXPORT ParameterConfigView : public CConfigView,
                                          public ORVANTA_CMN::ISecurityClient,
                                          public ORVANTA_CMN::IActionWatcher {
public:
    static constexpr unsigned kSmallTemplate = 149;
    static constexpr unsigned kLargeTemplate = 6004;
    static constexpr platform::ui::UINT kSaveBeginMessage = 34377;
    static constexpr platform::ui::UINT kSaveFinishMessage = 34378;
    static constexpr platform::ui::UINT_PTR kTimerId = 14;

    ParameterConfigView(IInterimViscometerInstrument& instrument, std::wstring title);
    ~ParameterConfigView() override;

    // Before create; index below the tray count (not checked).
    void addAction(std::shared_ptr<ORVANTA_CMN::IAction> action, unsigned index);
    // defaultsCategory: the instrument's group of default values ("DefaultWash", "Temperature", "Tube").
    bool create(platform::ui::CWnd* parent, const std::wstring& defaultsCategory);

    void newCurrentUser() override;
    // May come on the host's action thread: they only post to the window.
    void onActionBegin(const std::wstring& context) override;
    void onActionFinish(const std::wstring& context) override;
    void onActionStatus(const std::wstring&, const std::wstring&) override {}

    const std::vector<std::shared_ptr<ParameterConfigPage>>& pages() const { return m_pages; }
    const std::vector<std::wstring>& titles() const { return m_titles; }

protected:
    void OnOK() override; // Close
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    ORVANTA_CMN::IDefaultInfoProvider* GetDefaultInfo() const;
    void CheckInstrumentBusy(std::uint8_t index);
    platform::ui::LRESULT VetoClose(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
    unsigned trayCount() const;

    std::shared_ptr<ORVANTA_CMN::IActionWatcher> m_watcher;
    std::vector<std::shared_ptr<ParameterConfigPage>> m_pages;
    std::vector<std::wstring> m_titles;
    std::vector<std::shared_ptr<ActionList>> m_actions;
    std::vector<bool> m_busyBits;
    std::vector<bool> m_remoteBits;
    std::vector<bool> m_knownBits;
    platform::ui::UINT_PTR m_timerId = 0;
};

} // namespace KV_COMMONGUI
