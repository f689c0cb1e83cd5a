#pragma once

#include "framework/IAction.h"
#include "framework/IActionThreadWatcher.h"
#include "kincoregui/config/ActionSave.h"
#include "framework/IActionWatcher.h"
#include "framework/IConfigurable.h"
#include "framework/IRefreshable.h"
#include "framework/ItemDescription.h"
#include "framework/Registrar.h"
#include "kincoregui/config/IGridItemClient.h"
#include "platform/system/Export.h"
#include "uictrls/GridData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IActionThread;
class IConfigParameter;
class IDefaultInfoProvider;
} // namespace ORVANTA_CMN

namespace KV_COMMONGUI {

class ParameterConfigGridItem;

using ActionWatcherRegistrar = ORVANTA_CMN::Registrar<std::shared_ptr<ORVANTA_CMN::IActionWatcher>>;

// The grid data behind a page of one classification of a set of configurable actions: a row per
// parameter (label, value). Who may change a value follows the parameter's access level and the
// user's security level (0: everybody, 1: nobody, 2: level 50 and above, 3: not shown); dependent
// parameters (friends) follow an edited one; saving writes the values into the actions' parameters
// and, with runOnSave, runs the actions on an action thread. The registered watchers hear the begin
// and the end of every save (the end on the action thread's worker when the actions run).
// GUI thread, except the end of a save.
class ORVANTA_EXPORT ParameterConfigDataHost : public ActionWatcherRegistrar,
                                               public virtual HVXCMN::IGridDataHost,
                                               public virtual IGridItemClient,
                                               public virtual ORVANTA_CMN::IActionThreadWatcher {
public:
    static constexpr unsigned NUMCOLUMNS = 2;

    // actions must outlive the host; every action is also an IConfigurable.
    static std::shared_ptr<HVXCMN::IGridDataHost> create(const ActionList& actions, std::uint32_t bathIndex,
                                                         bool runOnSave,
                                                         ORVANTA_CMN::IDefaultInfoProvider* defaults,
                                                         ORVANTA_CMN::IRefreshable& refreshable,
                                                         const std::wstring& classification,
                                                         const std::wstring& ownerKey);
    ~ParameterConfigDataHost() override;

    std::shared_ptr<HVXCMN::GridPacket> addPacket() override { return {}; }
    bool allowCopyPaste() const override { return false; }
    bool allowDefaults() const override;
    bool allowUndo() const override { return true; }
    const std::vector<std::wstring>& columnHeaders() const override { return m_columnHeaders; }
    bool createDataSet(const std::wstring& name) override;
    bool defaultsEnabled() const override;
    bool deletePacket(unsigned) override { return true; }
    bool displayPasteDialog() const override { return false; }
    bool drawItemDisabled(unsigned row, unsigned column) const override;
    std::shared_ptr<HVXCMN::GridPacket> getGridPacket(unsigned row) override;
    unsigned getNumPackets() const override { return unsigned(m_rows.size()); }
    std::wstring gridItemHelpTitle(unsigned row, unsigned column) override;
    bool immutableNumPackets() const override { return true; }
    std::shared_ptr<HVXCMN::GridPacket> insertPacket(unsigned) override { return {}; }
    bool isDirty() const override { return false; }
    unsigned maxPackets() const override { return 0xFFFFFFFFu; }
    bool preEditData(unsigned, unsigned) override { return true; }
    void postEditData(unsigned, unsigned, std::wstring) override {}
    void restoreDefaultData() override;
    void saveData(const std::wstring& name) override;

    void onGridItemModified(const std::wstring& key, bool set) override;

    void onPauseThread(std::uint8_t) override {}
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override;

    // Takes effect at the next createDataSet.
    void enableEditing() { m_editingEnabled = true; }
    void disableEditing() { m_editingEnabled = false; }
    // Marks every editable cell modified, so that the next save writes every value.
    void setDirty();

protected:
    ParameterConfigDataHost(const ActionList& actions, std::uint32_t bathIndex, bool runOnSave,
                            ORVANTA_CMN::IDefaultInfoProvider* defaults, ORVANTA_CMN::IRefreshable& refreshable,
                            std::wstring classification, std::wstring ownerKey);

private:
    bool ParameterIsModifiable(int accessLevel, int securityLevel) const;
    void UpdateFriends(ORVANTA_CMN::IConfigParameter& parameter, bool set);
    void UpdateActionData();
    void signalBegin();
    void signalFinish();
    std::vector<ORVANTA_CMN::ItemDescription> descriptions(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const;
    void detachCells();

    ORVANTA_CMN::IRefreshable& m_refreshable;
    const ActionList& m_actions;
    std::uint32_t m_bathIndex;
    std::wstring m_classification;
    std::wstring m_ownerKey;
    ActionSave m_save;
    std::vector<std::wstring> m_columnHeaders;
    std::vector<std::shared_ptr<HVXCMN::GridPacket>> m_rows;
    bool m_editingEnabled = true;
    ORVANTA_CMN::IDefaultInfoProvider* m_defaultInfoProvider;
    std::map<std::wstring, std::shared_ptr<ParameterConfigGridItem>> m_cellsByKey;
    // The parameters whose friends are being brought in step; a friend already in it is not
    // visited again, so friend links that form a cycle end.
    std::set<const ORVANTA_CMN::IConfigParameter*> m_updatingFriends;
};

} // namespace KV_COMMONGUI
