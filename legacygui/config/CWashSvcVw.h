#pragma once

// Wash service: one page per tube with a Begin/Abort Wash button and a status line that follows the
// wash. A page runs a CWashAction of its own with itself as the watcher; every 500 ms an idle page
// shows whether its tube is free (not washing, not in a running unpaused tray, instrument not in
// local mode). "D&one" stores the settings and closes; closing aborts a wash a page started. GUI
// thread, except the watcher calls, which come on the wash worker.

#include "appcore/instruments/ActionWatcher.h"
#include "legacygui/config/CConfigView.h"
#include "platform/ui/CPropertyPage.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace LX_41 {

class CWashAction;

class ORVANTA_EXPORT CWashTube : public platform::ui::CPropertyPage, public ActionWatcher {
public:
    static constexpr unsigned kTemplate = 176;
    static constexpr int kBeginWash = 3067, kDrain = 3041, kDry = 3045, kStatus = 3068;
    static constexpr platform::ui::UINT kStatusMessage = 38401;
    static constexpr unsigned kStrAbortWash = 620, kStrBeginWash = 621, kStrReady = 624, kStrInUse = 625;

    CWashTube();
    ~CWashTube() override;
    void Bind(CTrayViscometer& instrument, int tube);

    bool OnInitDialog() override;
    void OnDestroy() override;
    void RefreshAvailability();
    void OnBeginWash();
    bool Washing() const { return m_washing; }

    void actionBegun(std::wstring) override {}
    void actionStatus(std::wstring context, std::wstring status) override;
    void actionFinished(std::wstring context) override;

private:
    void EndWash();

    CTrayViscometer* m_instrument = nullptr;
    int m_tube = 0;
    std::unique_ptr<CWashAction> m_wash;
    std::atomic<bool> m_washing{false};
    std::mutex m_statusLock; // the status text crosses from the wash worker
    std::wstring m_status;
};

class ORVANTA_EXPORT CWashSvcVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 610, kStrDone = 626;
    static constexpr platform::ui::UINT_PTR kServiceTimer = 14;
    static constexpr unsigned kServiceMs = 500;

    CWashSvcVw(CTrayViscometer& instrument, std::wstring actionName);
    bool CreateView(CChildFrame* frame);
    CWashTube& TubePage(int tube) { return *m_pages[std::size_t(tube)]; }

protected:
    std::shared_ptr<platform::ui::CPropertyPage> Page(int tube) override { return m_pages[std::size_t(tube)]; }
    // No security gating: "D&one" stays enabled at every level and in local mode.
    void OnRefresh() override;
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    std::array<std::shared_ptr<CWashTube>, 2> m_pages;
    bool m_serviceTimer = false;
};

} // namespace LX_41
