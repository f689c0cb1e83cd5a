#pragma once

// One tray of the tray manager: the tray's sample list, the tray's test-action tray (which it starts
// when the technician runs it), and the answers whether the tray may now be run, paused, resumed or
// aborted. The tray's threads report to the page, which passes the reports on to its sample list and
// to the sheet; both only post messages. The page is a child window of the sheet, shown while its
// tab is selected. GUI thread, except the watcher calls.

#include "platform/system/Export.h"
#include "kincoregui/samples/SampleList.h"
#include "kincoregui/tray/TrayAvailabilityRules.h"

#include "framework/IActionThreadWatcher.h"
#include "framework/IActionWatcher.h"
#include "platform/ui/CWnd.h"

#include <memory>
#include <string>

namespace KV_COMMONGUI {

class ORVANTA_EXPORT TrayPage : public platform::ui::CWnd,
                 public ORVANTA_CMN::IActionThreadWatcher,
                 public ORVANTA_CMN::IActionWatcher,
                 public TrayAvailabilityRules {
public:
    // The title of a page that keeps the tab caption of its template ("Tray").
    static constexpr const wchar_t* kUseDefault = L"USE DEFAULT";
    static constexpr unsigned kDefaultTitleString = 21001;

    // trayIndex -1 (or 255): a position without instrument.
    TrayPage(int trayIndex, ORVANTA_CMN::IActionThreadWatcher* sheetWatcher, KV_COMMON::IKinematicInstrument* instrument,
             int pagePosition, SampleClipboard& clipboard, IClearTrays* clearTrays, std::wstring title,
             KV_COMMON::ITestActionFactory* factory, std::shared_ptr<KV_COMMON::ITestActionTray> tray);
    ~TrayPage() override;

    // Makes the page window inside the parent, with its sample list.
    bool create(platform::ui::CWnd* parent, const platform::ui::CRect& rectangle, platform::ui::CStatusBar* statusBar);
    // The tab caption.
    std::wstring tabTitle() const;
    // Starts the tray with the page as its watchers; false without a tray.
    bool startTray();
    std::shared_ptr<KV_COMMON::ITestActionTray> tray() const { return m_tray; }
    // False for a position of the group without instrument.
    bool hasInstrument() const { return m_instrument != nullptr; }
    SampleList& sampleList() { return m_list; }

    // IActionThreadWatcher: to the sample list, then to the sheet.
    void onPauseThread(std::uint8_t index) override;
    void onPreAction(std::uint8_t index) override;
    void onPostAction(std::uint8_t index) override;
    void onResumeThread(std::uint8_t index) override;
    void onThreadBegin() override;
    void onThreadFinish() override;
    // IActionWatcher: to the sample list.
    void onActionBegin(const std::wstring& context) override;
    void onActionFinish(const std::wstring& context) override;
    void onActionStatus(const std::wstring& context, const std::wstring& message) override;

protected:
    void OnSize(platform::ui::UINT type, int cx, int cy) override;

private:
    ORVANTA_CMN::IActionThreadWatcher* m_sheetWatcher;
    std::wstring m_title;
    SampleList m_list;
};

} // namespace KV_COMMONGUI
