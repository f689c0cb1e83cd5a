#pragma once

#include "kincoregui/config/ParameterConfigDataHost.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ORVANTA_CMN {
class IMultiTemperatureInfoProvider;
}

namespace KV_COMMONGUI {

// The test temperatures of a method (and, for check-standard methods, their known viscosities) as
// ordered rows: row k stands for slot k of the multi-temperature parameters, free slots hold the
// largest double (known value "0.000") and come last. Rows can be added, inserted and deleted; a
// temperature is offered only when the bath supports it and it keeps the rows strictly ascending.
// Saving writes the rows back, compacted. Who may change rows follows the same access rule as the
// parameter host (access 0 everybody, 2 from security level 50, disabled editing: nobody).
class ORVANTA_EXPORT MultiTempConfigDataHost : public ActionWatcherRegistrar,
                                               public virtual HVXCMN::IGridDataHost,
                                               public virtual IGridItemClient,
                                               public virtual ORVANTA_CMN::IActionThreadWatcher {
public:
    static constexpr unsigned MAX_PACKETS = 20;
    static constexpr unsigned NUMCOLUMNS = 2;

    static std::shared_ptr<HVXCMN::IGridDataHost> create(const ActionList& actions,
                                                         const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                                                         std::uint32_t bathIndex, bool runOnSave,
                                                         ORVANTA_CMN::IRefreshable& refreshable);
    ~MultiTempConfigDataHost() override;

    virtual void disableEditing();
    virtual void enableEditing();

    std::shared_ptr<HVXCMN::GridPacket> addPacket() override;
    bool allowCopyPaste() const override { return false; }
    bool allowDefaults() const override { return false; }
    bool allowUndo() const override { return false; }
    const std::vector<std::wstring>& columnHeaders() const override { return m_columnHeaders; }
    bool createDataSet(const std::wstring& name) override;
    bool defaultsEnabled() const override { return false; }
    bool deletePacket(unsigned row) override;
    bool displayPasteDialog() const override { return false; }
    bool drawItemDisabled(unsigned, unsigned) const override { return false; }
    std::shared_ptr<HVXCMN::GridPacket> getGridPacket(unsigned row) override;
    unsigned getNumPackets() const override { return unsigned(m_rows.size()); }
    std::wstring gridItemHelpTitle(unsigned, unsigned) override { return {}; }
    bool immutableNumPackets() const override { return false; }
    std::shared_ptr<HVXCMN::GridPacket> insertPacket(unsigned row) override;
    bool isDirty() const override { return m_dirty; }
    unsigned maxPackets() const override { return MAX_PACKETS; }
    bool preEditData(unsigned row, unsigned column) override;
    void postEditData(unsigned row, unsigned column, std::wstring text) override;
    void restoreDefaultData() override {}
    void saveData(const std::wstring& name) override;

    void onGridItemModified(const std::wstring& key, bool set) override;

    void onPauseThread(std::uint8_t) override {}
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override;

    // Every cell of both columns counts as changed, so the next save writes every value.
    void setDirty();

    // The text of the largest double as a free temperature slot holds it.
    static std::wstring freeSlotText();

private:
    struct Slot {
        std::size_t action = 0;
        std::shared_ptr<ORVANTA_CMN::IConfigParameter> temperature;
        std::shared_ptr<ORVANTA_CMN::IConfigParameter> known;
        ORVANTA_CMN::ItemDescription temperatureDescription;
        ORVANTA_CMN::ItemDescription knownDescription;
    };

    MultiTempConfigDataHost(const ActionList& actions, const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                            std::uint32_t bathIndex, bool runOnSave, ORVANTA_CMN::IRefreshable& refreshable);

    bool rowsChangeable() const;
    bool modifiable(const ORVANTA_CMN::IConfigParameter& parameter) const;
    std::shared_ptr<HVXCMN::GridPacket> makeRow(const Slot& slot, std::vector<std::wstring> temperatureChoices,
                                                bool blankKnown);
    std::vector<double> displayTemperatures() const;
    static std::wstring temperatureText(double value);
    bool rowTemperature(unsigned row, double& value) const;
    bool RefreshAcceptableTemps(unsigned row, unsigned column, std::vector<std::wstring>& out) const;
    bool Insertable(unsigned row, std::vector<std::wstring>& out) const;
    bool SetModifiedGridItemValue(ORVANTA_CMN::IConfigurable& action, const std::wstring& classification,
                                  const std::wstring& key, unsigned column, bool set);
    void UpdateFriends(ORVANTA_CMN::IConfigParameter& parameter, bool set, unsigned column);
    void UpdateActionData();
    void signalFinish();
    void detachCells();

    ORVANTA_CMN::IRefreshable& m_refreshable;
    const ActionList& m_actions;
    const ORVANTA_CMN::IMultiTemperatureInfoProvider& m_provider;
    std::uint32_t m_bathIndex;
    ActionSave m_save;
    std::vector<std::wstring> m_columnHeaders;
    bool m_editingEnabled = true;
    std::atomic<bool> m_dirty{false}; // cleared at the end of a save, on the action thread
    bool m_insertPending = false;
    bool m_ignoreNextChange = false;
    std::vector<std::shared_ptr<HVXCMN::GridPacket>> m_rows;
    std::vector<Slot> m_slots;
    std::map<std::wstring, std::shared_ptr<HVXCMN::GridPacket>> m_rowsByKey;
    std::set<const ORVANTA_CMN::IConfigParameter*> m_updatingFriends;
};

} // namespace KV_COMMONGUI
