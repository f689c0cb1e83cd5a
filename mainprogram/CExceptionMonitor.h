#pragma once

// The error monitor: the bar of buttons along the bottom of the main frame, "General" first, then
// one per instrument of every group. Every error record reported to the instrument manager arrives
// here (onError, on the reporter's thread): it is stored in the Errors table when marked for
// storage, shown on the button of its instrument (General for none; a record of no instrument that
// names one instrument of the groups by type and name, as a result that waits to be stored does,
// also on that instrument's button): listed at once in the button's open error window, or queued
// there; the button flashes, with a warning sound every second, until the user clicks it. A click
// opens (or brings forward) the button's error window; a right-click brings the instrument's group
// window forward.
//
// The buttons follow the groups as they change; a button that stays keeps its records, flashing
// and error window, and the button of an instrument gone stays while it holds unread errors.
// Every button has its command (kFirstButtonCommand + index) and works, however many there are.
// Threads: onError from any thread (it only copies the record and posts it); all else GUI thread.

#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/system/Messages.h"
#include "platform/ui/CDialogBar.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class MonitorButton;

namespace platform::ui {
class CMDIFrameWnd;
}

class CExceptionMonitor : public platform::ui::CDialogBar, public ViscometerArrayMonitor {
public:
    static constexpr platform::ui::UINT kBarTemplate = 141;
    static constexpr int kBarId = 141;
    static constexpr platform::ui::UINT_PTR kFlashTimer = 20;
    static constexpr platform::ui::UINT kFlashPeriodMs = 1000;
    static constexpr platform::ui::UINT kFirstButtonCommand = 32800;
    static constexpr platform::ui::UINT kLastButtonCommand = 33299;
    // Posted to the bar when a record is waiting.
    static constexpr platform::ui::UINT kRecordMessage = 38400;
    // Caption of the first button, and the format of an instrument's "display name : name".
    static constexpr platform::ui::UINT IDS_GENERAL = 196;
    static constexpr platform::ui::UINT IDS_INSTRUMENT_CAPTION = 195;
    // Button layout, in dialog units of the system font.
    static constexpr int kButtonHeightUnits = 12;
    static constexpr int kMaxButtonWidthUnits = 250;

    // Registers with the instrument manager.
    CExceptionMonitor();
    ~CExceptionMonitor() override;

    // Docks the bar at the bottom of the frame.
    bool Create(platform::ui::CMDIFrameWnd* frame);

    void onError(ExceptionInfo* record) override;
    void onArrayChanged(ViscometerGroupArray* groups) override;

    int buttonCount() const { return int(m_buttons.size()); }
    MonitorButton* button(int index) const;
    bool newErrors() const { return m_newErrors; }
    // The flashing timer runs from a button's first unread error until no button flashes: a program
    // at rest has no timer of the bar to wake it.
    bool flashTimerRunning() const { return m_timer != 0; }

    // The click on button index: clears its flashing and opens its error window.
    void openErrorWindow(int index);
    // Places the buttons along the bar, creating the windows of new ones: all as wide as the longest
    // caption needs at least, in as many rows as the bar's width asks for; the bar's height follows.
    void layoutButtons();
    // Height of a button in pixels.
    static int buttonHeight();

protected:
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    void receiveRecords();
    void receive(std::unique_ptr<ExceptionInfo> record);
    // The one button whose instrument has the record's instrument type and name; null when none or
    // more than one has.
    MonitorButton* buttonNamedBy(const ExceptionInfo& record) const;
    // Lists the record in the button's open error window, or queues it there, and flashes the button.
    void show(MonitorButton& button, std::unique_ptr<ExceptionInfo> record);
    // Hands a record marked for the Errors table to the error archive; any thread.
    static void storeIfArchived(ExceptionInfo& record);
    // Makes the buttons of the groups' instruments anew; false when they would be the same ones.
    bool rebuildButtons();
    platform::ui::CRect errorWindowRect() const;

    platform::ui::CMDIFrameWnd* m_frame = nullptr;
    bool m_newErrors = false;
    platform::ui::UINT_PTR m_timer = 0;
    int m_monitorIndex = -1;
    std::vector<std::unique_ptr<MonitorButton>> m_buttons;
    // The bar's handle for reporters on other threads; null once the bar is gone.
    std::atomic<platform::messages::Window> m_handle{nullptr};
    std::mutex m_lock; // guards m_pending
    std::deque<std::unique_ptr<ExceptionInfo>> m_pending;
};
