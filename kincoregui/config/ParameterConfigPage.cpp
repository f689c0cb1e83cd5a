/*
 * Shows a data host in a grid that fills a property page, and keeps the two in step with user
 * changes and saves. The host reports the begin and end of a save through m_hostWatcher; the page
 * passes both on to its own watchers and keeps m_saving set from the begin until the grid has been
 * reloaded. Notices that touch the grid are posted as messages and handled by the On... methods in
 * the window's thread. The derived pages differ in the host they create and reach it again through
 * a cast.
 */
#include "kincoregui/config/ParameterConfigPage.h"

#include "framework/IClientSideSecurityManager.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/config/MultiTempConfigDataHost.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageBox.h"
#include "uictrls/HVXGridCtrl.h"

#include <exception>

namespace KV_COMMONGUI {

namespace ui = platform::ui;

// The template is this library's: the sheet that shows the page builds it under GuiResourceScope.
ParameterConfigPage::ParameterConfigPage(const HostFactory& makeHost) : CPropertyPage(kTemplateId) {
    // The grid takes the host, so the host is made first. It receives this page while m_grid is
    // still null, so a factory must not call refresh(), which dereferences the grid.
    m_host = makeHost(*this);
    m_grid = std::make_unique<HVXCMN::HVXGridCtrl>(m_host, nullptr, nullptr);
    // The registrar takes shared pointers, and an object cannot give out a shared pointer to
    // itself while its constructor runs; a separate watcher object stands in for the page.
    m_hostWatcher = std::make_shared<ORVANTA_CMN::ActionWatcherFromThis>(this);
    if (auto* registrar = dynamic_cast<ActionWatcherRegistrar*>(m_host.get()))
        registrar->addClient(m_hostWatcher);
    securityManager().addSecurityClient(this);

    onMessage(kUserChangedMessage, [this](ui::WPARAM, ui::LPARAM) { return OnUserChanged(); });
    onMessage(kSaveFinishedMessage, [this](ui::WPARAM, ui::LPARAM) { return OnSaveFinished(); });
    onMessage(kCloseRequestMessage, [this](ui::WPARAM, ui::LPARAM) { return OnCloseRequest(); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) { return ui::LRESULT(0); });
}

ParameterConfigPage::~ParameterConfigPage() {
    // The page leaves both lists before anything is torn down, so that no notice reaches a
    // half-destroyed page. The grid was built on the host and goes before it.
    if (auto* registrar = dynamic_cast<ActionWatcherRegistrar*>(m_host.get()))
        registrar->removeClient(m_hostWatcher);
    securityManager().removeSecurityClient(this);
    if (m_grid && m_grid->IsWindow())
        m_grid->DestroyWindow();
    m_grid.reset();
    m_host.reset();
}

bool ParameterConfigPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (ui::CWnd* sizeStatic = GetDlgItem(6000))
        sizeStatic->ShowWindow(ui::SW_HIDE);
    ui::CRect client;
    GetClientRect(&client);
    try {
        // The scope lasts for the creation of the grid, so that resources loaded meanwhile come
        // from this library.
        GuiResourceScope resources;
        m_grid->create(ui::WS_VISIBLE | ui::WS_TABSTOP, client, this, 1);
    } catch (const std::exception& error) {
        // The grid keeps its window without rows.
        ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        MessageBox(platform::format::utf8ToWide(error.what()), {}, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    // By the dialog convention, false means that the default focus is not to be set.
    return false;
}

void ParameterConfigPage::OnSize(ui::UINT type, int cx, int cy) {
    CPropertyPage::OnSize(type, cx, cy);
    // A size message can arrive before OnInitDialog has created the grid's window.
    if (m_grid && m_grid->IsWindow())
        m_grid->MoveWindow(0, 0, cx, cy, true);
}

void ParameterConfigPage::refresh() {
    if (m_grid->IsWindow())
        m_grid->refresh(false);
}

void ParameterConfigPage::newCurrentUser() { PostMessage(kUserChangedMessage); }

void ParameterConfigPage::onActionBegin(const std::wstring& context) {
    {
        // The lock is released before the watchers are called, so one that asks saving() does not
        // meet a lock held by this thread.
        std::lock_guard guard(m_savingLock);
        m_saving = true;
    }
    for (const auto& watcher : snapshot())
        if (watcher)
            watcher->onActionBegin(context);
}

void ParameterConfigPage::onActionFinish(const std::wstring& context) {
    // May be called on a worker thread, so the grid is not touched here and m_saving stays set;
    // OnSaveFinished does both when the message is handled.
    PostMessage(kSaveFinishedMessage);
    for (const auto& watcher : snapshot())
        if (watcher)
            watcher->onActionFinish(context);
}

void ParameterConfigPage::onActionStatus(const std::wstring& context, const std::wstring& status) {
    for (const auto& watcher : snapshot())
        if (watcher)
            watcher->onActionStatus(context, status);
}

bool ParameterConfigPage::saving() const {
    std::lock_guard guard(m_savingLock);
    return m_saving;
}

ui::LRESULT ParameterConfigPage::OnUserChanged() {
    const int level = securityManager().currentSecurityLevel();
    const bool changed = level != m_lastSecurityLevel;
    m_lastSecurityLevel = level;
    // The rebuild applies the new level to each cell, but it would also throw away pending edits,
    // so a dirty page keeps its cells.
    if (!isDirty())
        m_host->createDataSet(L"");
    // On a change to level 10 pending edits are withdrawn even from a dirty page. Hearing of the
    // same level again does not repeat this.
    if (changed && level == 10) {
        UndoAllItems(true);
        if (m_grid->IsWindow())
            m_grid->refresh(true);
    }
    if (m_grid->IsWindow())
        m_grid->Invalidate(true);
    return 0;
}

ui::LRESULT ParameterConfigPage::OnSaveFinished() {
    // The grid reloads while m_saving is still set, so a close request is refused until the page
    // shows the saved state.
    if (m_grid->IsWindow())
        m_grid->refresh(true);
    std::lock_guard guard(m_savingLock);
    m_saving = false;
    return 0;
}

ui::LRESULT ParameterConfigPage::OnCloseRequest() {
    // Answers 1 while a save runs or the grid has unsaved edits, and 0 otherwise; the beep marks
    // the first case only.
    if (saving()) {
        ui::MessageBeep(ui::MB_ICONHAND);
        return 1;
    }
    return m_grid->isDirty() ? 1 : 0;
}

void ParameterConfigPage::UndoAllItems(bool all) {
    for (unsigned row = 0; row < m_host->getNumPackets(); ++row) {
        auto packet = m_host->getGridPacket(row);
        if (!packet)
            continue;
        // Takes a cell back one step, to its undo value if it has one. With all set, unmodified
        // cells are included, which also withdraws values that the host put in.
        for (const auto& cell : packet->items)
            if (cell && (all || cell->isModified()))
                cell->undo();
    }
}

// ---- StandardParameterConfigPage ----

std::shared_ptr<ParameterConfigPage> StandardParameterConfigPage::create(const ActionList& actions,
                                                                         std::uint32_t bathIndex, bool runOnSave,
                                                                         ORVANTA_CMN::IDefaultInfoProvider* defaults,
                                                                         const std::wstring& classification,
                                                                         const std::wstring& ownerKey) {
    return std::make_shared<StandardParameterConfigPage>(actions, bathIndex, runOnSave, defaults, classification,
                                                         ownerKey);
}

StandardParameterConfigPage::StandardParameterConfigPage(const ActionList& actions, std::uint32_t bathIndex,
                                                         bool runOnSave, ORVANTA_CMN::IDefaultInfoProvider* defaults,
                                                         const std::wstring& classification,
                                                         const std::wstring& ownerKey)
    : ParameterConfigPage([&](ORVANTA_CMN::IRefreshable& page) {
          // The lambda captures the arguments by reference. That holds because the base
          // constructor calls it at once and does not keep it.
          return ParameterConfigDataHost::create(actions, bathIndex, runOnSave, defaults, page, classification,
                                                 ownerKey);
      }) {}

void StandardParameterConfigPage::disableEditing() {
    // The host reads this flag when it builds its cells, so existing cells do not change by
    // themselves. The edits are undone first, while the cells that hold them are still in place.
    dynamic_cast<ParameterConfigDataHost&>(*host()).disableEditing();
    UndoAllItems(true);
    if (grid().IsWindow()) {
        grid().refresh(true);
        grid().Invalidate(true);
    }
}

void StandardParameterConfigPage::enableEditing() {
    dynamic_cast<ParameterConfigDataHost&>(*host()).enableEditing();
    UndoAllItems(true);
    if (grid().IsWindow()) {
        grid().refresh(true);
        grid().Invalidate(true);
    }
}

// Asks the grid because the host's own isDirty() is always false.
bool StandardParameterConfigPage::isDirty() const { return grid().isDirty(); }

void StandardParameterConfigPage::refresh(bool reload, bool markDirty) {
    if (grid().IsWindow())
        grid().refresh(reload);
    // Marking comes after the reload: cells built anew start unmodified, so marks set earlier
    // would be lost with the old cells.
    if (markDirty)
        dynamic_cast<ParameterConfigDataHost&>(*host()).setDirty();
}

// ---- MultiTempConfigPage ----

std::shared_ptr<ParameterConfigPage> MultiTempConfigPage::create(const ActionList& actions,
                                                                 const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                                                                 std::uint32_t bathIndex, bool runOnSave) {
    return std::make_shared<MultiTempConfigPage>(actions, provider, bathIndex, runOnSave);
}

MultiTempConfigPage::MultiTempConfigPage(const ActionList& actions,
                                         const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                                         std::uint32_t bathIndex, bool runOnSave)
    : ParameterConfigPage([&](ORVANTA_CMN::IRefreshable& page) {
          return MultiTempConfigDataHost::create(actions, provider, bathIndex, runOnSave, page);
      }) {}

void MultiTempConfigPage::disableEditing() {
    // The cast to a reference throws std::bad_cast for another host type; the constructor's
    // factory creates the matching one.
    dynamic_cast<MultiTempConfigDataHost&>(*host()).disableEditing();
    UndoAllItems(true);
    if (grid().IsWindow()) {
        grid().refresh(true);
        grid().Invalidate(true);
    }
}

void MultiTempConfigPage::enableEditing() {
    dynamic_cast<MultiTempConfigDataHost&>(*host()).enableEditing();
    UndoAllItems(true);
    if (grid().IsWindow()) {
        grid().refresh(true);
        grid().Invalidate(true);
    }
}

bool MultiTempConfigPage::isDirty() const { return grid().isDirty(); }

void MultiTempConfigPage::refresh(bool reload, bool markDirty) {
    if (grid().IsWindow())
        grid().refresh(reload);
    // As on the standard page, the marks go on last so that they land on the cells left after the
    // reload.
    if (markDirty)
        dynamic_cast<MultiTempConfigDataHost&>(*host()).setDirty();
}

} // namespace KV_COMMONGUI
