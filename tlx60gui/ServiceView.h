#pragma once

// The frame of the TLX62 service windows and the pattern of their pages. The view is a configuration
// view with one page per tray (tray, bath and tube share the index on a TLX62), "&Done" as its only
// button besides Help, a 500 ms timer that refreshes the caption and the pages, and a close that is
// refused while a page runs a procedure. Each page runs its procedure as a sequence of instrument
// service actions on an action thread of its own and shows the actions' progress messages.
//
// Service procedures move motors and change calibrations: they are for service users only. The
// view refuses to open for anyone else, and the pages refuse to start while the logged-in user is
// not one (the user may change while the window is open).
//
// Threads: the worker of a page calls the watcher operations; they touch the page's guarded state
// and post to the page. Everything else runs on the GUI thread.

#include "framework/IActionThreadWatcher.h"
#include "framework/IActionWatcher.h"
#include "kincoregui/config/CConfigView.h"
#include "platform/ui/CPropertyPage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IAction;
class IActionThread;
} // namespace ORVANTA_CMN

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

// The level a user needs for the service procedures (above 99: a service user).
bool serviceLevelGranted();
// True for a service user; anyone else hears a beep and is told why.
bool admitServiceUser();

// A text of the module's string table.
std::wstring serviceString(unsigned id);

class CServicePage : public platform::ui::CPropertyPage,
                     public ORVANTA_CMN::IActionWatcher,
                     public ORVANTA_CMN::IActionThreadWatcher {
public:
    static constexpr platform::ui::UINT kCloseQueryMessage = 38144;
    static constexpr int kStatusId = 3076;

    ~CServicePage() override;

    // Called by the view's timer: the controls follow the instrument's state.
    virtual void RefreshControls() = 0;
    // Aborts a running sequence and waits for its worker to end (the view calls it before it goes).
    void shutDown();

    bool isBusy() const;
    std::uint8_t index() const { return m_index; }
    // The actions of the sequence last queued, in order, each with the context it runs with.
    struct QueuedAction {
        std::shared_ptr<ORVANTA_CMN::IAction> action;
        std::wstring context;
    };
    std::vector<QueuedAction> lastSequence() const;

    void onActionBegin(const std::wstring&) override {}
    void onActionFinish(const std::wstring&) override {}
    void onActionStatus(const std::wstring& context, const std::wstring& message) override;
    void onPauseThread(std::uint8_t index) override;
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    // Ends the sequence on the worker (busy flag and busy cleared) and posts the finished message.
    void onThreadFinish() override;

protected:
    CServicePage(platform::ui::UINT templateId, KV_COMMON::IKinematicInstrument* instrument, int index,
                 unsigned firstText, unsigned textCount, platform::ui::UINT statusMessage,
                 platform::ui::UINT finishedMessage, int statusId = kStatusId);

    // Queues an action; the context (when not empty) becomes the action's own.
    void queue(const std::shared_ptr<ORVANTA_CMN::IAction>& action, const std::wstring& context = {});
    // Starts the queued actions with the start context; on success the page is busy and the
    // instrument's busy flag for the index is set. Refused (queue emptied) for a user below service
    // level and when the thread does not start.
    bool startSequence(const std::wstring& context);
    // The end of a sequence: busy flag, busy and the queue cleared.
    void endSequence();
    // Asks the running sequence to stop; its end arrives as usual.
    void stopSequence();
    bool isRunning() const;
    // Under computer control; a driver that cannot tell counts as remote.
    bool isRemote() const;
    double firmwareVersion() const;
    const std::wstring& text(std::size_t entry) const;
    void showStatus(const std::wstring& text);
    // A temperature in °C as the page shows it: "%.2f C", or converted and "%.2f F".
    std::wstring temperatureText(double celsius) const;

    virtual void OnSequenceFinished() = 0;
    // The finished message clears busy on the GUI thread instead of onThreadFinish (motor control).
    void setEndOnGuiThread() { m_endOnGuiThread = true; }

    KV_COMMON::IKinematicInstrument* const instrument;
    mutable std::mutex mutex;

private:
    void OnStatusText();

    const std::uint8_t m_index;
    std::vector<std::wstring> m_texts;
    std::shared_ptr<ORVANTA_CMN::IActionThread> m_actionThread;
    const platform::ui::UINT m_statusMessage;
    const platform::ui::UINT m_finishedMessage;
    const int m_statusId;
    bool m_busy = false;
    std::wstring m_statusText;
    std::vector<QueuedAction> m_queued;
    bool m_endOnGuiThread = false;
};

// The frame: one page per tray, made by the factory with the instrument and the index.
class CServiceView : public KV_COMMONGUI::CConfigView {
public:
    using PageFactory = std::function<std::shared_ptr<CServicePage>(KV_COMMON::IKinematicInstrument*, int)>;

    ~CServiceView() override;

    // False (nothing made) when the view cannot be made, or when the user is no service user.
    bool Create(platform::ui::CWnd* parent, int id = platform::ui::AFX_IDW_PANE_FIRST, platform::ui::DWORD style = kViewStyle,
                const platform::ui::CRect& rect = {}) override;
    const std::vector<std::shared_ptr<CServicePage>>& Pages() const { return pages; }
    const std::vector<std::wstring>& Titles() const { return titles; }
    // 1 when any page runs a procedure.
    platform::ui::LRESULT VetoClose(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);

protected:
    CServiceView(KV_COMMONGUI::IInterimViscometerInstrument& instrument, unsigned titleId,
                 unsigned pageTitleId, platform::ui::UINT timerId, PageFactory factory);

    void OnOK() override;
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void refreshPages();

    std::vector<std::shared_ptr<CServicePage>> pages;
    std::vector<std::wstring> titles;
    platform::ui::UINT_PTR timerId = 0;
    const unsigned m_pageTitleId;
    const platform::ui::UINT m_timerId;
    const PageFactory m_factory;
};

} // namespace TLX60
