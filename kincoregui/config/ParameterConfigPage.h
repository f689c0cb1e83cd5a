#pragma once

#include "framework/ActionWatcherFromThis.h"
#include "framework/IActionWatcher.h"
#include "framework/IRefreshable.h"
#include "framework/ISecurityClient.h"
#include "framework/Registrar.h"
#include "kincoregui/config/ParameterConfigDataHost.h"
#include "platform/system/Export.h"
#include "platform/ui/CPropertyPage.h"

#include <functional>
#include <memory>
#include <mutex>

namespace HVXCMN {
class HVXGridCtrl;
}
namespace ORVANTA_CMN {
class IMultiTemperatureInfoProvider;
}

namespace KV_COMMONGUI {

// A property page that shows one parameter grid over its data host. It follows the logged-in user,
// passes the host's save notifications on to its own watchers, and refuses to let its frame close
// while a save runs. GUI thread, except the save notifications (see onActionFinish).
class ORVANTA_EXPORT ParameterConfigPage : public platform::ui::CPropertyPage,
                                          public ORVANTA_CMN::ISecurityClient,
                                          public ORVANTA_CMN::IActionWatcher,
                                          public ActionWatcherRegistrar,
                                          public ORVANTA_CMN::IRefreshable {
public:
    static constexpr unsigned kTemplateId = 177;
    static constexpr platform::ui::UINT kUserChangedMessage = 34379;
    static constexpr platform::ui::UINT kSaveFinishedMessage = 34380;
    static constexpr platform::ui::UINT kCloseRequestMessage = 38144;

    ~ParameterConfigPage() override;

    virtual void disableEditing() = 0;
    virtual void enableEditing() = 0;
    virtual bool isDirty() const = 0;
    virtual void refresh(bool reload, bool markDirty) = 0;

    // IRefreshable: the host's dependent values changed.
    void refresh() override;
    void newCurrentUser() override;
    void onActionBegin(const std::wstring& context) override;
    // Comes on the worker of the host's action thread: the grid is refreshed on the GUI thread.
    void onActionFinish(const std::wstring& context) override;
    void onActionStatus(const std::wstring& context, const std::wstring& status) override;

    bool OnInitDialog() override;
    // The grid fills the page.
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    // Undoes every cell (all) or the modified ones.
    void UndoAllItems(bool all);

    const std::shared_ptr<HVXCMN::IGridDataHost>& host() const { return m_host; }
    HVXCMN::HVXGridCtrl& grid() const { return *m_grid; }
    bool saving() const;

protected:
    using HostFactory = std::function<std::shared_ptr<HVXCMN::IGridDataHost>(ORVANTA_CMN::IRefreshable&)>;
    // The host is made with this page as the one it asks to redraw.
    explicit ParameterConfigPage(const HostFactory& makeHost);

private:
    platform::ui::LRESULT OnUserChanged();
    platform::ui::LRESULT OnSaveFinished();
    platform::ui::LRESULT OnCloseRequest();

    std::shared_ptr<HVXCMN::IGridDataHost> m_host;
    std::unique_ptr<HVXCMN::HVXGridCtrl> m_grid;
    std::shared_ptr<ORVANTA_CMN::IActionWatcher> m_hostWatcher;
    int m_lastSecurityLevel = 10;
    mutable std::mutex m_savingLock;
    bool m_saving = false;
};

// A page over a ParameterConfigDataHost of one classification.
class ORVANTA_EXPORT StandardParameterConfigPage : public ParameterConfigPage {
public:
    static std::shared_ptr<ParameterConfigPage> create(const ActionList& actions, std::uint32_t bathIndex, bool runOnSave,
                                                       ORVANTA_CMN::IDefaultInfoProvider* defaults,
                                                       const std::wstring& classification, const std::wstring& ownerKey);
    StandardParameterConfigPage(const ActionList& actions, std::uint32_t bathIndex, bool runOnSave,
                                ORVANTA_CMN::IDefaultInfoProvider* defaults, const std::wstring& classification,
                                const std::wstring& ownerKey);

    void disableEditing() override;
    void enableEditing() override;
    bool isDirty() const override;
    void refresh(bool reload, bool markDirty) override;
    using ParameterConfigPage::refresh;
};

// A page over a MultiTempConfigDataHost.
class ORVANTA_EXPORT MultiTempConfigPage : public ParameterConfigPage {
public:
    static std::shared_ptr<ParameterConfigPage> create(const ActionList& actions,
                                                       const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                                                       std::uint32_t bathIndex, bool runOnSave);
    MultiTempConfigPage(const ActionList& actions, const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                        std::uint32_t bathIndex, bool runOnSave);

    void disableEditing() override;
    void enableEditing() override;
    bool isDirty() const override;
    void refresh(bool reload, bool markDirty) override;
    using ParameterConfigPage::refresh;
};

} // namespace KV_COMMONGUI
