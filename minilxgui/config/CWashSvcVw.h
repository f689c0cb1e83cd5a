#pragma once

// The wash tube service: a technician washes the tube, purges solvent lines or evacuates the sample
// cup on demand. The page runs one of the three procedures at a time with itself as the watcher; its
// button becomes "&Abort" while it runs and the other buttons are disabled. Every 500 ms an idle page
// shows whether the tube is free and the cup in place. While a procedure runs the view neither closes
// nor takes "D&one". GUI thread, except the watcher calls, which come on the procedure's worker.

#include "appcore/instruments/ActionWatcher.h"
#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"
#include "platform/ui/CDialog.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace MINI_LX {

class CWashAction;
class CPurgeSolventLinesAtn;
class CEvacuateCupAtn;

// Which solvent lines to purge: bit 0 line A, bit 1 line B, bit 2 line C (offered only with the
// third solvent line). OK needs at least one.
class ORVANTA_EXPORT PurgeLineSelect : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3047, kStrNoLine = 635;
    static constexpr std::array<int, 3> kLine{1142, 1143, 1144};

    PurgeLineSelect(bool lineC, platform::ui::CWnd* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    int Lines() const { return m_lines; }

private:
    const bool m_lineC;
    int m_lines = 0;
};

class ORVANTA_EXPORT CWashTube : public CSetupPage, public ActionWatcher {
public:
    static constexpr unsigned kTemplate = 176;
    static constexpr int kDrain = 3086, kDry = 3090, kEvacuate = 3097, kPurge = 1140, kReleaseCup = 1048,
                         kBeginWash = 1087, kBypass = 1049, kStatus = 3150, kWarning = 1050;
    static constexpr platform::ui::UINT kStatusMessage = 38408;
    static constexpr unsigned kStrAbort = 620, kStrBeginWash = 621, kStrReady = 624, kStrInUse = 625,
                              kStrInsertCup = 626, kStrSlideCup = 627, kStrPurge = 628, kStrEvacuate = 629;
    // Tube states in which the wash cannot be stopped from here.
    static constexpr std::uint8_t kTubeDraining = 27, kTubeDrying = 28;
    // Wash context flags: the wash keeps the cup (no evacuation first) and leaves the sample count.
    static constexpr int kWashNormal = 1, kWashBypass = 129;

    explicit CWashTube(C_Viscometer& instrument);
    // The procedures' workers reach this page: they go before the members they use.
    ~CWashTube() override;

    bool OnInitDialog() override;
    void OnDestroy() override;
    void RefreshStatus();
    bool Running() const { return m_washing || m_purging || m_evacuating; }

    void actionBegun(std::wstring) override {}
    void actionStatus(std::wstring context, std::wstring status) override;
    void actionFinished(std::wstring context) override;

private:
    // A procedure's button: abort it when it runs, else start it with the others disabled; a
    // procedure that cannot start leaves the page as it was.
    template <class Action>
    void Toggle(std::unique_ptr<Action>& action, std::atomic<bool>& running, int button, unsigned idleText,
                const std::wstring& context);
    void OnPurge();
    void EnableAll(bool on);
    void EndProcedures();

    const int m_tube = 0;
    bool m_initialised = false;
    std::atomic<bool> m_washing{false}, m_purging{false}, m_evacuating{false};
    std::unique_ptr<CWashAction> m_wash;
    std::unique_ptr<CPurgeSolventLinesAtn> m_purge;
    std::unique_ptr<CEvacuateCupAtn> m_evacuate;
    std::mutex m_statusLock; // the status text crosses from the worker
    std::wstring m_status;
    bool m_abortable = true; // the wash's "&Abort" stays usable: not while the tube drains or dries
};

class ORVANTA_EXPORT CWashSvcVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 610, kStrDone = 630;
    static constexpr platform::ui::UINT_PTR kTimer = 14;

    CWashSvcVw(C_Viscometer& instrument, std::wstring actionName);
    // As the configuration views, but only for a user whose level reaches the action's.
    bool CreateView(CChildFrame* frame);
    CWashTube& TubePage() { return *m_page; }

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }
    // No level step: "D&one" stays enabled.
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnOK() override;

private:
    std::shared_ptr<CWashTube> m_page;
};

class ORVANTA_EXPORT CWashSvcAction : public CServiceViewActionOf<CWashSvcAction, CWashSvcVw> {
public:
    explicit CWashSvcAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CWashSvcVw::kTitle, L"Wash Tubes Service") {}
};

} // namespace MINI_LX
