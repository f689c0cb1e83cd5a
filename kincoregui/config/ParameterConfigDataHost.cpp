/*
 * Builds the grid rows for the parameters of a list of actions and carries edits from the cells
 * back into those parameters. An edited cell calls onGridItemModified, which writes its text at
 * once and then lets UpdateFriends refresh the dependent cells, whose own notifications carry the
 * change further along the links. saveData commits the modified cells and hands over to m_save,
 * whose callback announces the end. m_cellsByKey holds just the editable cells of the last
 * createDataSet, so edits, saving and defaults pass over read-only parameters.
 */
#include "kincoregui/config/ParameterConfigDataHost.h"

#include "framework/ActionThread.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IConfigurable.h"
#include "framework/IDefaultInfoProvider.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/config/ParameterCells.h"
#include "kincoregui/config/ParameterConfigGridItem.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"

#include <cwchar>

namespace KV_COMMONGUI {

using ORVANTA_CMN::IConfigParameter;
using ORVANTA_CMN::IConfigurable;

namespace {

constexpr unsigned kNoDefaultsString = 404;

} // namespace

std::shared_ptr<HVXCMN::IGridDataHost> ParameterConfigDataHost::create(const ActionList& actions, std::uint32_t bathIndex,
                                                                       bool runOnSave,
                                                                       ORVANTA_CMN::IDefaultInfoProvider* defaults,
                                                                       ORVANTA_CMN::IRefreshable& refreshable,
                                                                       const std::wstring& classification,
                                                                       const std::wstring& ownerKey) {
    // The constructor is protected, so std::make_shared could not reach it.
    return std::shared_ptr<ParameterConfigDataHost>(
        new ParameterConfigDataHost(actions, bathIndex, runOnSave, defaults, refreshable, classification, ownerKey));
}

ParameterConfigDataHost::ParameterConfigDataHost(const ActionList& actions, std::uint32_t bathIndex, bool runOnSave,
                                                 ORVANTA_CMN::IDefaultInfoProvider* defaults,
                                                 ORVANTA_CMN::IRefreshable& refreshable, std::wstring classification,
                                                 std::wstring ownerKey)
    : m_refreshable(refreshable), m_actions(actions), m_bathIndex(bathIndex),
      m_classification(std::move(classification)), m_ownerKey(std::move(ownerKey)),
      m_save(actions, bathIndex, runOnSave, this, [this] { signalFinish(); }),
      m_columnHeaders{guiString(200), guiString(201)}, m_defaultInfoProvider(defaults) {}

ParameterConfigDataHost::~ParameterConfigDataHost() {
    // A save still running reports to this host: wait for it before the host goes.
    m_save.abort();
    detachCells();
}

// Cells are shared with whoever holds their packet and may outlive both the rows and the host.
// Clearing the pointer keeps such a cell from calling a host that is gone.
void ParameterConfigDataHost::detachCells() {
    for (const auto& row : m_rows)
        for (const auto& item : row->items)
            if (auto* cell = dynamic_cast<ParameterConfigGridItem*>(item.get()))
                cell->detachClient();
}

bool ParameterConfigDataHost::allowDefaults() const {
    return m_defaultInfoProvider && m_defaultInfoProvider->isDefaultable(m_classification);
}

bool ParameterConfigDataHost::defaultsEnabled() const { return securityManager().currentSecurityLevel() > 49; }

bool ParameterConfigDataHost::ParameterIsModifiable(int accessLevel, int securityLevel) const {
    if (!m_editingEnabled)
        return false;
    // At security level 49 a parameter of access level 2 is read-only, at 50 it can be edited.
    // Access level 1 passes neither test, so it is read-only for everybody.
    if (securityLevel < 50)
        return accessLevel == ORVANTA_CMN::UserAccessLevel0;
    return accessLevel == ORVANTA_CMN::UserAccessLevel0 || accessLevel == ORVANTA_CMN::UserAccessLevel2;
}

std::vector<ORVANTA_CMN::ItemDescription>
ParameterConfigDataHost::descriptions(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const {
    std::vector<ORVANTA_CMN::ItemDescription> out;
    if (auto* configurable = dynamic_cast<IConfigurable*>(action.get()))
        configurable->configParameters(out, m_classification, ORVANTA_CMN::UserAccessLevel3, 0);
    return out;
}

bool ParameterConfigDataHost::createDataSet(const std::wstring&) {
    // Has to come before the rows are cleared, since detachCells finds the cells through m_rows.
    detachCells();
    m_rows.clear();
    // A lowered level must not leave editable cells of the last build reachable.
    m_cellsByKey.clear();
    const int securityLevel = securityManager().currentSecurityLevel();
    for (const auto& action : m_actions) {
        auto* configurable = dynamic_cast<IConfigurable*>(action.get());
        if (!configurable)
            continue;
        for (const auto& description : descriptions(action)) {
            auto parameter = configurable->getConfigParameter(description.key, 0);
            if (!parameter || parameter->userAccessLevel() == ORVANTA_CMN::UserAccessLevel3)
                continue;
            auto row = std::make_shared<HVXCMN::GridPacket>();
            cells::AddNoEditColumnItem(description.label, *parameter, *row, this);
            if (ParameterIsModifiable(int(parameter->userAccessLevel()), securityLevel)) {
                // Entering the cell here is what makes it editable for the rest of the host; the
                // read-only cell in the other branch is left out of the map on purpose.
                m_cellsByKey[description.key] = cells::AddEditableColumnItem(
                    description, *parameter, cells::GetSelectedIndex(*parameter), *row, this);
            } else {
                cells::AddNoEditColumnItem(cells::valueText(*parameter), *parameter, *row, this);
            }
            m_rows.push_back(row);
        }
    }
    return true;
}

bool ParameterConfigDataHost::drawItemDisabled(unsigned row, unsigned column) const {
    // The label cell is NotEditable too, but column 0 is excluded so that labels are not drawn as
    // disabled.
    if (column == 0 || row >= m_rows.size() || column >= m_rows[row]->items.size())
        return false;
    return m_rows[row]->items[column]->editType() == HVXCMN::NotEditable;
}

std::shared_ptr<HVXCMN::GridPacket> ParameterConfigDataHost::getGridPacket(unsigned row) {
    return row < m_rows.size() ? m_rows[row] : nullptr;
}

std::wstring ParameterConfigDataHost::gridItemHelpTitle(unsigned row, unsigned) {
    if (row >= m_rows.size() || m_rows[row]->items.empty())
        return {};
    return m_rows[row]->items.front()->data().text();
}

void ParameterConfigDataHost::onGridItemModified(const std::wstring& key, bool set) {
    for (const auto& action : m_actions) {
        auto* configurable = dynamic_cast<IConfigurable*>(action.get());
        if (!configurable)
            continue;
        for (const auto& description : descriptions(action)) {
            if (description.key != key)
                continue;
            // A key without an editable cell has no text to write back, so it is passed over.
            auto cell = m_cellsByKey.find(key);
            if (cell == m_cellsByKey.end())
                continue;
            auto parameter = configurable->getConfigParameter(key, 0);
            if (!parameter)
                return;
            // The write comes before UpdateFriends, which reads the friends' values back from
            // their parameters and so must find the new value already in place.
            cells::writeValue(*parameter, cell->second->data().text());
            UpdateFriends(*parameter, set);
            return;
        }
    }
}

void ParameterConfigDataHost::UpdateFriends(IConfigParameter& parameter, bool set) {
    // setData and undo on a friend's cell come back here through onGridItemModified. If A links to
    // B and B to A, the call for B finds A in the set and skips it, which ends the recursion.
    if (!m_updatingFriends.insert(&parameter).second)
        return;
    std::vector<std::weak_ptr<IConfigParameter>> links;
    parameter.friends(links);
    for (const auto& link : links) {
        auto friendParameter = link.lock();
        if (!friendParameter || m_updatingFriends.count(friendParameter.get()))
            continue;
        HVXCMN::GridItemData data;
        const std::wstring value = cells::valueText(*friendParameter);
        data.values = {value};
        if (cells::isChoice(*friendParameter))
            data = cells::choiceData(friendParameter->acceptableValues(), cells::GetSelectedIndex(*friendParameter),
                                     value);
        auto found = m_cellsByKey.find(friendParameter->itemDescription().key);
        if (found == m_cellsByKey.end())
            continue;
        const auto& cell = found->second;
        // An edit can move the limits of a friend, so its range text and test are renewed before
        // the new value goes in. Without acceptable values the old ones stay.
        if (friendParameter->uiType() == ORVANTA_CMN::UITypeRange) {
            const auto acceptable = cells::shownAcceptableValues(*friendParameter);
            if (!acceptable.empty()) {
                cell->setRangeText(cells::rangeText(acceptable.front(), acceptable.back()));
                cell->setDataTest(cells::CreateNumericDataTest(acceptable));
            }
        }
        if (set) {
            cell->setData(data, false);
        } else {
            // Setting the previous value as a user edit clears the cell's undo value, so the undo
            // that follows goes all the way back to the reference, not just to the last value set
            // by the host.
            cell->setData(cell->previousData(), true);
            cell->undo();
        }
    }
    // The parameter leaves the set once its friends are done; if it stayed, its next edit would
    // return at the top without updating them.
    m_updatingFriends.erase(&parameter);
    if (!links.empty())
        m_refreshable.refresh();
}

void ParameterConfigDataHost::setDirty() {
    // Passing true sets the modified flag that UpdateActionData looks for. The value handed in is
    // the one from previousData, not the one now in the cell.
    for (const auto& [key, cell] : m_cellsByKey)
        cell->setData(cell->previousData(), true);
}

void ParameterConfigDataHost::signalBegin() {
    for (const auto& watcher : snapshot())
        if (watcher)
            watcher->onActionBegin(L"");
}

// Reached through the callback given to m_save in the constructor, so it may run on a worker
// thread and watchers must allow for that.
void ParameterConfigDataHost::signalFinish() {
    for (const auto& watcher : snapshot())
        if (watcher)
            watcher->onActionFinish(L"");
}

void ParameterConfigDataHost::UpdateActionData() {
    for (const auto& action : m_actions) {
        auto* configurable = dynamic_cast<IConfigurable*>(action.get());
        if (!configurable)
            continue;
        for (const auto& description : descriptions(action)) {
            // Friends set by the host are not flagged as modified and are skipped here; their
            // values were written when onGridItemModified ran for them.
            auto cell = m_cellsByKey.find(description.key);
            if (cell == m_cellsByKey.end() || !cell->second->isModified())
                continue;
            const std::wstring text = cell->second->commitData();
            if (auto parameter = configurable->getConfigParameter(description.key, 0))
                cells::writeValue(*parameter, text);
        }
    }
}

void ParameterConfigDataHost::saveData(const std::wstring&) {
    // The order matters: watchers learn of the save before anything changes, and the parameters
    // hold the new values before m_save may run the actions with them.
    signalBegin();
    UpdateActionData();
    m_save.run();
}

void ParameterConfigDataHost::onThreadFinish() {
    m_save.finished();
}

void ParameterConfigDataHost::restoreDefaultData() {
    // allowDefaults also covers a null provider, which is dereferenced further down.
    if (!allowDefaults() || !defaultsEnabled())
        return;
    platform::ui::CWaitCursor wait;
    // With an owner A and a classification B the key is A, a vertical tab, then B; without an
    // owner it is B alone.
    const std::wstring key = m_ownerKey.empty() ? m_classification : m_ownerKey + L'\x0B' + m_classification;
    std::map<std::wstring, std::wstring> values;
    if (!m_defaultInfoProvider->getDefaultValues(key, values, m_bathIndex)) {
        // A log line alone would leave the user pressing Defaults to no effect.
        platform::ui::AfxMessageBox(guiString(kNoDefaultsString), platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
        return;
    }
    for (const auto& [cellKey, cell] : m_cellsByKey) {
        auto value = values.find(cellKey);
        if (value == values.end())
            continue;
        HVXCMN::GridItemData data = cell->data();
        if (cell->editType() == HVXCMN::DropDownList) {
            // The default of a list is a position, not a text: 2 selects the third of four
            // choices, while 4 is past the end and skipped. A text without a leading number leaves
            // end at its start.
            wchar_t* end = nullptr;
            const unsigned long index = std::wcstoul(value->second.c_str(), &end, 10);
            // A position past the choices names no value: that default is left out.
            if (end == value->second.c_str() || index >= data.values.size())
                continue;
            data.index = unsigned(index);
        } else if (data.index < data.values.size()) {
            data.values[data.index] = value->second;
        }
        // Counts as a user edit, so the cell is flagged as modified and the next save commits it.
        cell->setData(data, true);
    }
}

} // namespace KV_COMMONGUI
