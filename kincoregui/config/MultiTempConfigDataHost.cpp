/*
 * Builds the grid of test temperatures and known viscosities from the actions' parameters, lets
 * rows be changed, and writes the result back. createDataSet fills m_slots with the parameter
 * pairs and makes a row for each slot in use, up to MAX_PACKETS; the other methods rely on that,
 * so it runs first. Cells carry their parameter's key as name, which is how a change notice or a
 * save finds the cell again. Edits travel from a cell through onGridItemModified to its parameter
 * and on to friend parameters. saveData tells the watchers, brings every slot into line with the
 * rows and hands over to m_save, whose end comes back through signalFinish.
 */
#include "kincoregui/config/MultiTempConfigDataHost.h"

#include "framework/ActionThread.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/DataParameter.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IConfigurable.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "kincore/IMultiTempCheckAction.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/config/ParameterCells.h"
#include "kincoregui/config/ParameterConfigGridItem.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "utilities/ConvertToFahrenheit.h"

#include <cfloat>
#include <cwchar>
#include <list>
#include <locale>

namespace KV_COMMONGUI {

using ORVANTA_CMN::IConfigParameter;
using ORVANTA_CMN::IConfigurable;

namespace {

// A slot's value text as a number: the user's decimal point or a full stop, exponents included.
bool readNumber(std::wstring text, double& value) {
    const wchar_t point = platform::numbers::userDecimalPoint();
    for (wchar_t& c : text)
        if (c == point)
            c = L'.';
    // wcstod gets a full stop as decimal point whatever the user's setting is, so "40,5" typed
    // with a decimal comma reads as 40.5.
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const double read = std::wcstod(begin, &end);
    // No number was found when end has not moved, as with an empty text; value then keeps what the
    // caller put in. Text after the number is ignored.
    if (end == begin)
        return false;
    value = read;
    return true;
}

// Only a DataParameter takes the list of values; other parameters get just the format.
void offerChoices(IConfigParameter& parameter, const std::vector<std::wstring>& values, const std::wstring& format) {
    parameter.setFormat(format);
    if (auto* data = dynamic_cast<ORVANTA_CMN::DataParameter*>(&parameter))
        data->setAcceptableValues(values);
}

} // namespace

// The constructor is private, so make_shared cannot be used here. The host keeps references to the
// actions, the provider and the refreshable, which must all outlive it.
std::shared_ptr<HVXCMN::IGridDataHost>
MultiTempConfigDataHost::create(const ActionList& actions, const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                                std::uint32_t bathIndex, bool runOnSave, ORVANTA_CMN::IRefreshable& refreshable) {
    return std::shared_ptr<MultiTempConfigDataHost>(
        new MultiTempConfigDataHost(actions, provider, bathIndex, runOnSave, refreshable));
}

MultiTempConfigDataHost::MultiTempConfigDataHost(const ActionList& actions,
                                                 const ORVANTA_CMN::IMultiTemperatureInfoProvider& provider,
                                                 std::uint32_t bathIndex, bool runOnSave,
                                                 ORVANTA_CMN::IRefreshable& refreshable)
    : m_refreshable(refreshable), m_actions(actions), m_provider(provider), m_bathIndex(bathIndex),
      m_save(actions, bathIndex, runOnSave, this, [this] { signalFinish(); }) {
    // The first action alone decides whether the second column gets a heading; otherwise that
    // column stays but is headed by a space.
    const bool check = !actions.empty() && dynamic_cast<KV_COMMON::IMultiTempCheckAction*>(actions.front().get());
    m_columnHeaders = {guiString(210), check ? guiString(211) : std::wstring(L" ")};
}

MultiTempConfigDataHost::~MultiTempConfigDataHost() {
    // The save holds a pointer to this host and calls signalFinish on it, so it is ended before
    // anything else is taken down.
    m_save.abort();
    detachCells();
}

// Cells are shared with whoever called getGridPacket and can outlive their row here. Cutting their
// link to this host keeps them from reporting a change to a client that is gone.
void MultiTempConfigDataHost::detachCells() {
    for (const auto& row : m_rows)
        for (const auto& item : row->items)
            if (auto* cell = dynamic_cast<ParameterConfigGridItem*>(item.get()))
                cell->detachClient();
}

// Takes effect at once for adding, inserting and deleting rows. Cells already built keep the edit
// type makeRow gave them until createDataSet builds them again.
void MultiTempConfigDataHost::disableEditing() { m_editingEnabled = false; }
void MultiTempConfigDataHost::enableEditing() { m_editingEnabled = true; }

std::wstring MultiTempConfigDataHost::freeSlotText() {
    // Seventeen decimals are enough to read the same double back, and the classic locale fixes the
    // full stop, so the text can be compared character by character: 1.79769313486231571e+308.
    return platform::format::formatW(std::locale::classic(), L"%.17e", DBL_MAX);
}

std::wstring MultiTempConfigDataHost::temperatureText(double value) {
    // Choices and the current cell text are compared as text in preEditData, so both need this
    // same two-decimal form.
    return platform::numbers::toUserText(L"%.2f", value);
}

bool MultiTempConfigDataHost::modifiable(const IConfigParameter& parameter) const {
    if (!m_editingEnabled)
        return false;
    // Parameters with an access level other than 0 or 2 are read-only here, whatever the user's
    // security level is.
    const auto access = parameter.userAccessLevel();
    if (securityManager().currentSecurityLevel() < 50)
        return access == ORVANTA_CMN::UserAccessLevel0;
    return access == ORVANTA_CMN::UserAccessLevel0 || access == ORVANTA_CMN::UserAccessLevel2;
}

bool MultiTempConfigDataHost::rowsChangeable() const {
    if (!m_editingEnabled)
        return false;
    // One locked temperature blocks all row changes, because inserting and deleting move values
    // through the rows that follow.
    for (const Slot& slot : m_slots)
        if (slot.temperature && !modifiable(*slot.temperature))
            return false;
    return true;
}

std::shared_ptr<HVXCMN::GridPacket> MultiTempConfigDataHost::makeRow(const Slot& slot,
                                                                     std::vector<std::wstring> temperatureChoices,
                                                                     bool blankKnown) {
    // A row has its temperature in cell 0 and its known value, or a blank filler, in cell 1.
    // Having both cells in each row lets insertPacket and deletePacket copy data column by column.
    auto row = std::make_shared<HVXCMN::GridPacket>();
    if (modifiable(*slot.temperature)) {
        HVXCMN::GridItemData data;
        data.values = std::move(temperatureChoices);
        data.index = 0;
        row->items.push_back(std::make_shared<ParameterConfigGridItem>(
            data, HVXCMN::DropDownList, this, slot.temperatureDescription.key,
            std::make_shared<HVXCMN::DummyDataTest>(), slot.temperatureDescription.description, L""));
    } else {
        cells::AddNoEditColumnItem(temperatureChoices.empty() ? L"" : temperatureChoices.front(),
                                               *slot.temperature, *row, this);
    }
    // blankKnown is true for rows the user adds, so that a value left in a free slot does not show
    // up as if it had been entered.
    if (slot.known) {
        if (modifiable(*slot.known))
            cells::AddEditableColumnItem(slot.knownDescription, *slot.known, 0, *row, this, blankKnown);
        else
            cells::AddNoEditColumnItem(blankKnown ? L"" : cells::valueText(*slot.known), *slot.known, *row, this);
    } else {
        cells::AddNoEditColumnItem(L" ", *slot.temperature, *row, this);
    }
    return row;
}

bool MultiTempConfigDataHost::createDataSet(const std::wstring&) {
    // The old cells are detached while m_rows still reaches them; after the clear they could no
    // longer be found.
    detachCells();
    m_rows.clear();
    m_slots.clear();
    m_rowsByKey.clear();
    const std::wstring classification = m_provider.multiTempClassification();
    for (std::size_t a = 0; a < m_actions.size(); ++a) {
        auto* configurable = dynamic_cast<IConfigurable*>(m_actions[a].get());
        if (!configurable)
            continue;
        std::vector<ORVANTA_CMN::ItemDescription> temperatures, knowns;
        configurable->configParameters(temperatures, classification, ORVANTA_CMN::UserAccessLevel3, 0);
        if (auto* check = dynamic_cast<KV_COMMON::IMultiTempCheckAction*>(m_actions[a].get()))
            configurable->configParameters(knowns, check->knownValueClassification(), ORVANTA_CMN::UserAccessLevel3,
                                           0);
        // Known values are matched to temperatures by position: the third known value belongs to
        // the third temperature. Surplus temperatures simply get no known parameter.
        for (std::size_t i = 0; i < temperatures.size(); ++i) {
            Slot slot;
            slot.action = a;
            slot.temperatureDescription = temperatures[i];
            slot.temperature = configurable->getConfigParameter(temperatures[i].key, 0);
            if (i < knowns.size()) {
                slot.knownDescription = knowns[i];
                slot.known = configurable->getConfigParameter(knowns[i].key, 0);
            }
            // Slots without a temperature parameter are left out, so the other methods may
            // dereference slot.temperature without a check.
            if (!slot.temperature)
                continue;
            // The slot is stored before it is known to be in use, since addPacket and insertPacket
            // take free slots from this list.
            m_slots.push_back(slot);
            // Full precision is set before reading so that a free slot reads back as exactly
            // DBL_MAX and fails the "less than" test below.
            slot.temperature->setFormat(L"%.17e");
            double value = 0;
            const bool used = readNumber(slot.temperature->toString(L""), value) && value < DBL_MAX;
            if (!used || m_rows.size() >= MAX_PACKETS)
                continue;
            const std::wstring shown = cells::valueText(*slot.temperature);
            offerChoices(*slot.temperature, {shown}, L"%.2f");
            // The text is fetched again because offerChoices has just changed the format to two
            // decimals.
            auto row = makeRow(slot, {cells::valueText(*slot.temperature)}, false);
            m_rows.push_back(row);
            m_rowsByKey[slot.temperatureDescription.key] = row;
        }
    }
    return true;
}

std::vector<double> MultiTempConfigDataHost::displayTemperatures() const {
    std::list<double> available;
    const auto units = m_provider.getAvailableTemperatures(available, std::uint8_t(m_bathIndex));
    std::vector<double> shown;
    const HVXCMN::ConvertToFahrenheit toFahrenheit;
    // Temperatures are converted before any comparison, so that they are in the same unit as the
    // texts in the rows.
    for (double t : available)
        shown.push_back(units == ORVANTA_CMN::TemperatureFahrenheit ? toFahrenheit(t) : t);
    return shown;
}

bool MultiTempConfigDataHost::rowTemperature(unsigned row, double& value) const {
    if (row >= m_rows.size() || m_rows[row]->items.empty())
        return false;
    // Reads the cell's text, not the parameter, so edits not yet saved count as well. Returns
    // false for a missing row or a text that is no number, such as a blank.
    return platform::numbers::fromUserText(m_rows[row]->items[0]->data().text(), value);
}

std::shared_ptr<HVXCMN::GridPacket> MultiTempConfigDataHost::getGridPacket(unsigned row) {
    return row < m_rows.size() ? m_rows[row] : nullptr;
}

std::shared_ptr<HVXCMN::GridPacket> MultiTempConfigDataHost::addPacket() {
    // Each row needs a slot behind it, so the number of slots limits the rows as well as
    // MAX_PACKETS.
    if (!rowsChangeable() || m_rows.size() >= MAX_PACKETS || m_rows.size() >= m_slots.size())
        return nullptr;
    double last = 0;
    const bool hasLast = !m_rows.empty() && rowTemperature(unsigned(m_rows.size() - 1), last);
    std::vector<std::wstring> candidates;
    // An empty grid is offered every temperature, otherwise only those above the last row: with
    // rows 20 and 40 and a bath that supports 20, 25, 40 and 100, only 100 remains. If the last
    // row's temperature cannot be read, nothing is offered and no row is added.
    for (double t : displayTemperatures())
        if (m_rows.empty() || (hasLast && t > last))
            candidates.push_back(temperatureText(t));
    if (candidates.empty())
        return nullptr;
    // The row count before the append is the index of the slot for the new row.
    const Slot& slot = m_slots[m_rows.size()];
    offerChoices(*slot.temperature, candidates, L"%.2f");
    auto row = makeRow(slot, candidates, true);
    m_rows.push_back(row);
    m_rowsByKey[slot.temperatureDescription.key] = row;
    return row;
}

bool MultiTempConfigDataHost::RefreshAcceptableTemps(unsigned row, unsigned column,
                                                     std::vector<std::wstring>& out) const {
    if (column != 0 || row >= m_rows.size())
        return false;
    double lower = 0, upper = 0;
    // The neighbours are the limits and the row's own temperature stays allowed: for the middle
    // row of 20, 40, 100, a bath with 20, 25, 40 and 100 gives 25 and 40. A neighbour that is
    // missing or unreadable sets no limit.
    const bool hasLower = row > 0 && rowTemperature(row - 1, lower);
    const bool hasUpper = row + 1 < m_rows.size() && rowTemperature(row + 1, upper);
    for (double t : displayTemperatures())
        if ((!hasLower || t > lower) && (!hasUpper || t < upper))
            out.push_back(temperatureText(t));
    return !out.empty();
}

bool MultiTempConfigDataHost::preEditData(unsigned row, unsigned column) {
    if (column >= 1)
        return true;
    // The choices are worked out anew at each opening, because the neighbouring rows may have
    // changed since the cell was made.
    std::vector<std::wstring> candidates;
    if (!RefreshAcceptableTemps(row, column, candidates))
        return false;
    const auto& cell = m_rows[row]->items[0];
    if (cell->editType() == HVXCMN::NotEditable)
        return false;
    HVXCMN::GridItemData data;
    // Opening the editor keeps the row's temperature when it is still a choice.
    const std::wstring current = cell->data().text();
    data.values = candidates;
    for (unsigned i = 0; i < candidates.size(); ++i)
        if (candidates[i] == current)
            data.index = i;
    cell->setData(data, false);
    return true;
}

bool MultiTempConfigDataHost::Insertable(unsigned row, std::vector<std::wstring>& out) const {
    std::vector<std::wstring> candidates;
    if (!RefreshAcceptableTemps(row, 0, candidates))
        return false;
    // The new row goes above this one, so its temperature must also be below this row's own: of 25
    // and 40 for a row at 40, only 25 is left.
    double own = 0;
    const bool hasOwn = rowTemperature(row, own);
    for (const auto& text : candidates) {
        double t = 0;
        if (platform::numbers::fromUserText(text, t) && (!hasOwn || t < own))
            out.push_back(text);
    }
    return !out.empty();
}

// Adds a row at the end and moves the data down, leaving each cell with its own key. Inserting at
// row 1 of 20, 40, 100 copies 100 to row 3 and 40 to row 2, then gives row 1 the new choices.
// Returns null, with nothing changed, when no temperature fits or no slot is left.
std::shared_ptr<HVXCMN::GridPacket> MultiTempConfigDataHost::insertPacket(unsigned row) {
    std::vector<std::wstring> candidates;
    if (!rowsChangeable() || m_rows.size() >= MAX_PACKETS || m_rows.size() >= m_slots.size() ||
        row >= m_rows.size() || !Insertable(row, candidates))
        return nullptr;
    const Slot& slot = m_slots[m_rows.size()];
    offerChoices(*slot.temperature, candidates, L"%.2f");
    auto appended = makeRow(slot, candidates, true);
    m_rows.push_back(appended);
    m_rowsByKey[slot.temperatureDescription.key] = appended;
    // Runs from the bottom up so that each row is copied before it is overwritten.
    for (std::size_t i = m_rows.size() - 1; i > row; --i)
        for (std::size_t c = 0; c < m_rows[i]->items.size() && c < m_rows[i - 1]->items.size(); ++c)
            m_rows[i]->items[c]->setData(m_rows[i - 1]->items[c]->data(), true);
    m_dirty = true;
    // Tells postEditData that the next edit to end belongs to this inserted row.
    m_insertPending = true;
    HVXCMN::GridItemData temperature;
    temperature.values = candidates;
    m_rows[row]->items[0]->setData(temperature, true);
    if (m_rows[row]->items.size() > 1 && m_rows[row]->items[1]->editType() != HVXCMN::NotEditable) {
        // Row 1 still holds the known value that has just been copied down, so it is blanked here
        // to avoid showing it twice.
        HVXCMN::GridItemData empty;
        empty.values = {L""};
        m_rows[row]->items[1]->setData(empty, true);
    }
    return m_rows[row];
}

void MultiTempConfigDataHost::postEditData(unsigned row, unsigned column, std::wstring text) {
    if (!m_insertPending)
        return;
    // Cleared before the other checks, so just the first edit after an insert gets this treatment.
    m_insertPending = false;
    if (!text.empty() || row >= m_rows.size() || column >= m_rows[row]->items.size())
        return;
    // Set before the cell is blanked, so that the next change notice is dropped and the blank is
    // not written to the parameter.
    m_ignoreNextChange = true;
    HVXCMN::GridItemData empty;
    empty.values = {L""};
    m_rows[row]->items[column]->setData(empty, false);
}

bool MultiTempConfigDataHost::deletePacket(unsigned row) {
    if (row >= m_rows.size() || !rowsChangeable())
        return false;
    // Moves the later rows up and then drops the last one: deleting row 0 of 20, 40, 100 leaves 40
    // and 100 in the first two rows, and the save then frees the third slot.
    for (std::size_t i = row; i + 1 < m_rows.size(); ++i)
        for (std::size_t c = 0; c < m_rows[i]->items.size() && c < m_rows[i + 1]->items.size(); ++c)
            m_rows[i]->items[c]->setData(m_rows[i + 1]->items[c]->data(), true);
    const auto last = m_rows.back();
    for (auto it = m_rowsByKey.begin(); it != m_rowsByKey.end(); ++it)
        if (it->second == last) {
            // Erasing makes the iterator invalid, so the loop must stop here.
            m_rowsByKey.erase(it);
            break;
        }
    for (const auto& item : last->items)
        if (auto* cell = dynamic_cast<ParameterConfigGridItem*>(item.get()))
            cell->detachClient();
    m_rows.pop_back();
    m_dirty = true;
    return true;
}

void MultiTempConfigDataHost::onGridItemModified(const std::wstring& key, bool set) {
    if (m_ignoreNextChange) {
        m_ignoreNextChange = false;
        return;
    }
    const std::wstring classification = m_provider.multiTempClassification();
    for (const auto& action : m_actions) {
        auto* configurable = dynamic_cast<IConfigurable*>(action.get());
        if (!configurable)
            continue;
        // The temperature classification is tried first as column 0, then the known values as
        // column 1; the search ends at the first action that recognises the key.
        if (SetModifiedGridItemValue(*configurable, classification, key, 0, set))
            return;
        if (auto* check = dynamic_cast<KV_COMMON::IMultiTempCheckAction*>(action.get()))
            if (SetModifiedGridItemValue(*configurable, check->knownValueClassification(), key, 1, set))
                return;
    }
}

// Returns true once the key has been matched to a cell, even if its parameter is missing, so that
// the caller stops searching. A key without a row gives false.
bool MultiTempConfigDataHost::SetModifiedGridItemValue(IConfigurable& action, const std::wstring& classification,
                                                       const std::wstring& key, unsigned column, bool set) {
    std::vector<ORVANTA_CMN::ItemDescription> descriptions;
    action.configParameters(descriptions, classification, ORVANTA_CMN::UserAccessLevel3, 0);
    for (const auto& description : descriptions) {
        if (description.key != key)
            continue;
        for (const auto& row : m_rows) {
            if (column >= row->items.size() || row->items[column]->name() != key)
                continue;
            auto parameter = action.getConfigParameter(key, 0);
            if (!parameter)
                return true;
            const std::wstring text = row->items[column]->data().text();
            // A free slot's marker is no temperature to write; the save empties the slot.
            cells::writeValue(*parameter, text);
            UpdateFriends(*parameter, set, column);
            return true;
        }
    }
    return false;
}

void MultiTempConfigDataHost::UpdateFriends(IConfigParameter& parameter, bool set, unsigned column) {
    // Parameters can be friends of each other. One that is already being updated is left alone,
    // which stops the updates from going round in circles.
    if (!m_updatingFriends.insert(&parameter).second)
        return;
    std::vector<std::weak_ptr<IConfigParameter>> links;
    parameter.friends(links);
    for (const auto& link : links) {
        // Friends are held weakly, so one may have gone since the links were made; it is skipped,
        // as is a friend with no row.
        auto friendParameter = link.lock();
        if (!friendParameter || m_updatingFriends.count(friendParameter.get()))
            continue;
        auto row = m_rowsByKey.find(friendParameter->itemDescription().key);
        if (row == m_rowsByKey.end() || column >= row->second->items.size())
            continue;
        const auto& cell = row->second->items[column];
        HVXCMN::GridItemData data;
        data.values = {cells::valueText(*friendParameter)};
        // A set shows the friend's present value, while an undo takes the friend's cell back to
        // its previous data.
        if (set) {
            cell->setData(data, false);
        } else {
            cell->setData(cell->previousData(), true);
            cell->undo();
        }
    }
    // The mark is removed before the refresh, so a later change to this parameter is handled
    // again.
    m_updatingFriends.erase(&parameter);
    if (!links.empty())
        m_refreshable.refresh();
}

void MultiTempConfigDataHost::setDirty() {
    for (const auto& row : m_rows)
        for (const auto& cell : row->items)
            cell->setData(cell->previousData(), true);
}

void MultiTempConfigDataHost::UpdateActionData() {
    auto cellOf = [&](const std::wstring& key, unsigned column) -> std::shared_ptr<HVXCMN::IGridItem> {
        for (const auto& row : m_rows)
            if (column < row->items.size() && row->items[column]->name() == key)
                return row->items[column];
        return nullptr;
    };
    // Goes through all slots, not just the rows, because slots left over after a deletion have to
    // be emptied too.
    for (unsigned s = 0; s < m_slots.size(); ++s) {
        const Slot& slot = m_slots[s];
        const bool hasRow = s < m_rows.size();
        if (auto cell = hasRow ? cellOf(slot.temperatureDescription.key, 0) : nullptr) {
            // Cells the user has not touched are not written, so the two-decimal text on show does
            // not replace a more precise stored value.
            if (cell->isModified())
                cells::writeValue(*slot.temperature, cell->commitData());
        } else {
            // The format must match that of freeSlotText for the comparison; a slot that is
            // already free is then not written again.
            slot.temperature->setFormat(L"%.17e");
            if (slot.temperature->toString(L"") != freeSlotText())
                slot.temperature->setValue(freeSlotText(), false);
        }
        if (!slot.known)
            continue;
        if (auto cell = hasRow ? cellOf(slot.knownDescription.key, 1) : nullptr) {
            if (cell->isModified())
                cells::writeValue(*slot.known, cell->commitData());
        } else {
            slot.known->setValue(L"0.000", false);
        }
    }
}

void MultiTempConfigDataHost::signalFinish() {
    // Cleared before the watchers are told, so that one asking isDirty in its callback already
    // gets false.
    m_dirty = false;
    for (const auto& watcher : snapshot())
        if (watcher)
            watcher->onActionFinish(L"");
}

void MultiTempConfigDataHost::saveData(const std::wstring&) {
    // Watchers hear of the beginning before any parameter is written, and of the end only through
    // signalFinish, so the two calls enclose the whole save.
    for (const auto& watcher : snapshot())
        if (watcher)
            watcher->onActionBegin(L"");
    UpdateActionData();
    m_save.run();
}

void MultiTempConfigDataHost::onThreadFinish() {
    // Passes the thread's end on to m_save, which was given this host as its thread watcher.
    m_save.finished();
}

} // namespace KV_COMMONGUI
