#pragma once

// The "Rename Test Method" window: the user's name and description of one user-definable test
// method of one tube, sent to the instrument by the method-name action on an action thread of the
// view's own, or the factory texts restored. Rename and Restore need the manager's level and remote
// control; while the action runs every button is disabled and the frame may not close.

#include "framework/IAction.h"
#include "framework/IActionThread.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/ItemDescription.h"
#include "platform/system/Export.h"
#include "platform/ui/CView.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace KV_COMMONGUI {

class IInterimViscometerInstrument;

class ORVANTA_EXPORT RenameMethodView : public platform::ui::CView, public ORVANTA_CMN::IActionThreadWatcher {
public:
    static constexpr unsigned kTemplateId = 101;
    static constexpr int kBannerId = 1052;
    static constexpr int kNameId = 6002;
    static constexpr int kDescriptionId = 5014;
    static constexpr int kRenameId = 5015;
    static constexpr int kRestoreId = 5016;
    static constexpr int kCloseId = 5018;
    static constexpr int kMaxName = 30;
    static constexpr int kMaxDescription = 255;
    static constexpr platform::ui::UINT kThreadFinishMessage = 38419;
    static constexpr platform::ui::UINT kCloseRequestMessage = 38144;
    static constexpr platform::ui::UINT_PTR kTimerId = 17;

    // action: the method-name action, configurable with "Method Name" and "Method Description".
    RenameMethodView(IInterimViscometerInstrument& instrument, std::shared_ptr<ORVANTA_CMN::IAction> action,
                     const ORVANTA_CMN::ItemDescription& method, std::uint8_t tubeIndex);
    ~RenameMethodView() override;

    bool create(platform::ui::CWnd* parent);

    // Action thread; they touch no window.
    void onPauseThread(std::uint8_t) override;
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override;

    bool running() const;
    // The timer's work (caption, buttons, banner), also done once by create.
    void OnTimer(platform::ui::UINT_PTR id) override;

protected:
    void OnDestroy() override;
    bool ClosesOnEscape() const override { return true; }
    // The view goes with its window.
    void PostNcDestroy() override { delete this; }

private:
    void Refresh();
    void StartAction();
    void OnMethodUpdate();
    void OnMethodRestore();
    void setParameter(const std::wstring& key, const std::wstring& value);
    std::wstring caption();

    IInterimViscometerInstrument& m_instrument;
    std::shared_ptr<ORVANTA_CMN::IAction> m_action;
    ORVANTA_CMN::ItemDescription m_method;
    std::uint8_t m_tubeIndex;
    platform::ui::UINT_PTR m_timerId = 0;
    std::wstring m_title;
    mutable std::mutex m_mutex;
    bool m_running = false;
    std::shared_ptr<ORVANTA_CMN::IActionThread> m_actionThread;
    std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> m_threadWatcher;
};

} // namespace KV_COMMONGUI
