/*
 * Hosts one tray's sample list in a child window and passes on what the tray's run reports. The
 * constructor registers the list's notifications, and create must follow to make the window and
 * the list inside it. startTray hands the page to the tray as both of its watchers; thread reports
 * then go to the list and on to the sheet, action reports to the list alone.
 */
#include "kincoregui/tray/TrayPage.h"

#include "kincoregui/samples/TrayUiResources.h"

#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/ActionWatcherFromThis.h"
#include "framework/IAction.h"
#include "kincore/ITestActionTray.h"

#include <QWidget>

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {

constexpr std::uint8_t kNoTray = 255;

// Maps everything outside 0 to 254 to kNoTray: -1 and 300 both give 255, while 3 stays 3. A plain
// cast would turn 256 into 0, which is a valid tray number.
std::uint8_t trayByte(int trayIndex) {
    return trayIndex < 0 || trayIndex > 254 ? kNoTray : static_cast<std::uint8_t>(trayIndex);
}

} // namespace

// The tray is copied into the base, not moved, because the list takes the same pointer afterwards.
TrayPage::TrayPage(int trayIndex, ORVANTA_CMN::IActionThreadWatcher* sheetWatcher,
                   KV_COMMON::IKinematicInstrument* instrument, int pagePosition, SampleClipboard& clipboard,
                   IClearTrays* clearTrays, std::wstring title, KV_COMMON::ITestActionFactory* factory,
                   std::shared_ptr<KV_COMMON::ITestActionTray> tray)
    : TrayAvailabilityRules(instrument, trayByte(trayIndex), tray), m_sheetWatcher(sheetWatcher),
      m_title(std::move(title)), m_list(instrument, pagePosition, trayByte(trayIndex), clipboard, factory, tray, clearTrays) {
    onNotify(SampleList::kControlId, ui::LVN_ENDLABELEDIT, [this](ui::NMHDR& header, ui::LRESULT& result) {
        auto& edit = reinterpret_cast<ui::NMLABELEDIT&>(header);
        m_list.endLabelEdit(edit.iItem, edit.text);
        result = 0; // the list shows what the tray holds, not what was typed
    });
    onNotify(SampleList::kControlId, ui::NM_DBLCLK, [this](ui::NMHDR&, ui::LRESULT&) {
        const std::vector<int> rows = m_list.selectedRows();
        // Editing needs exactly one selected row whose action exists and is not disabled;
        // otherwise the double click does nothing.
        if (rows.size() == 1) {
            const auto action = m_list.commands().action(rows.front());
            if (action && !action->disabled())
                m_list.editIdentifier(rows.front());
        }
    });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 0; });
}

TrayPage::~TrayPage() = default;

bool TrayPage::create(ui::CWnd* parent, const ui::CRect& rectangle, ui::CStatusBar* statusBar) {
    auto* page = new QWidget(parent->widget());
    Attach(page);
    MoveWindow(rectangle);
    m_list.setStatusBar(statusBar);
    TrayUiScope resources;
    ui::CRect client;
    GetClientRect(&client);
    // A client area of 640 by 300 puts the list at 10, 5 to 620, 285.
    return m_list.create(this, ui::CRect(10, 5, client.right - 20, client.bottom * 95 / 100));
}

void TrayPage::OnSize(ui::UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A resize can arrive before the list exists, as create moves the page first. Above 30 the
    // width stays positive: cx 31 gives the edges 10 and 11.
    if (m_list.IsWindow() && cx > 30 && cy > 0)
        m_list.MoveWindow(ui::CRect(10, 5, cx - 20, cy * 95 / 100));
}

std::wstring TrayPage::tabTitle() const {
    return m_title == kUseDefault ? trayUiString(kDefaultTitleString) : m_title;
}

bool TrayPage::startTray() {
    if (!m_tray || !m_instrument)
        return false;
    // The page has two watcher bases, so each cast selects the one its wrapper takes.
    return m_tray->start(
        std::make_shared<ORVANTA_CMN::ActionWatcherFromThis>(static_cast<ORVANTA_CMN::IActionWatcher*>(this)),
        std::make_shared<ORVANTA_CMN::ActionThreadWatcherFromThis>(static_cast<ORVANTA_CMN::IActionThreadWatcher*>(this)));
}

// The list hears first, then the sheet, which may be null; the other thread reports keep this
// order.
void TrayPage::onPauseThread(std::uint8_t index) {
    m_list.onPauseThread(index);
    if (m_sheetWatcher)
        m_sheetWatcher->onPauseThread(index);
}

void TrayPage::onPreAction(std::uint8_t index) {
    m_list.onPreAction(index);
    if (m_sheetWatcher)
        m_sheetWatcher->onPreAction(index);
}

void TrayPage::onPostAction(std::uint8_t index) {
    m_list.onPostAction(index);
    if (m_sheetWatcher)
        m_sheetWatcher->onPostAction(index);
}

void TrayPage::onResumeThread(std::uint8_t index) {
    m_list.onResumeThread(index);
    if (m_sheetWatcher)
        m_sheetWatcher->onResumeThread(index);
}

void TrayPage::onThreadBegin() {
    m_list.onThreadBegin();
    if (m_sheetWatcher)
        m_sheetWatcher->onThreadBegin();
}

void TrayPage::onThreadFinish() {
    m_list.onThreadFinish();
    if (m_sheetWatcher)
        m_sheetWatcher->onThreadFinish();
}

void TrayPage::onActionBegin(const std::wstring& context) { m_list.onActionBegin(context); }

void TrayPage::onActionFinish(const std::wstring& context) { m_list.onActionFinish(context); }

void TrayPage::onActionStatus(const std::wstring& context, const std::wstring& message) {
    m_list.onActionStatus(context, message);
}

} // namespace KV_COMMONGUI
