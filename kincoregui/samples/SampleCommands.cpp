/*
 * Carries out the edits of one instrument tray on the tray's actions: methods, identifiers,
 * deletions, insertions, copy and paste, and named set-ups. Rows arrive as ints and are compared
 * with the tray size before they are narrowed to the byte positions the tray takes. New actions
 * come from the factory through create(), which needs both instrument and factory; without them no
 * method can be placed. Copying stores shared pointers, and pasting builds a fresh action from
 * each of them for this tray. The tray can refuse changes to a position, so the edits ask
 * modifiablePosition() or modifiableFrom() first.
 */
#include "kincoregui/samples/SampleCommands.h"

#include "framework/IAction.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "framework/ItemDescription.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestActionFactory.h"
#include "kincore/ITestActionTray.h"
#include "kincore/NullAction.h"
#include "kincore/NullMethod.h"
#include "kincore/RetrieveRankedMethodDescriptions.h"
#include "kincore/SampleTrayArchive.h"
#include "kincore/SampleTrayArchiveData.h"
#include "kincore/SampleTrayDataArchiveFilter.h"
#include "kincore/SampleTrayNameArchive.h"
#include "kincoregui/samples/TrayUiResources.h"
#include "platform/system/UserNumbers.h"
#include "viscocommon/ActionException.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <list>

namespace KV_COMMONGUI {

namespace {

constexpr unsigned kIdRefusedWhyString = 37014;

// The reverse search ends on a reverse iterator whose base() is one past the last character that
// is not a space. For L" A1 " that is the range from 1 to 3, "A1". In an all-blank text first is
// the end and base() the beginning, so the comparison fails and the result is empty.
std::wstring trimmedText(const std::wstring& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](wchar_t c) { return std::iswspace(c); });
    return first < last.base() ? std::wstring(first, last.base()) : std::wstring();
}

// A pasted test temperature is kept when it is one the target tray can run.
bool runnableTemperature(const std::wstring& text, const std::list<double>& temperatures) {
    double value = 0;
    if (!platform::numbers::fromUserText(text, value))
        return false;
    // The comparison of doubles is exact: a text read as 40.0 matches a listed 40.0, one read as
    // 40.01 does not.
    return std::find(temperatures.begin(), temperatures.end(), value) != temperatures.end();
}

// The largest double marks a temperature place as unused. Seventeen decimals in exponent form are
// enough to read back the very same double, which SampleConfigDlg::knownValuesDefined() relies on
// when it compares for equality. The text takes 24 characters of the 64.
std::wstring emptyTemperatureText() {
    wchar_t buffer[64];
    std::swprintf(buffer, std::size(buffer), L"%.17e", std::numeric_limits<double>::max());
    return buffer;
}

} // namespace

// Methods are told apart by name alone; the other fields of the description play no part.
bool isNullMethod(const ORVANTA_CMN::ActionDescription& method) {
    return method.name == KV_COMMON::NullMethod::methodDescription().name;
}

// A null action answers false, so a row outside the tray does not pass for an empty position.
// Callers still have to test for null before they use the action.
bool isNullAction(const ORVANTA_CMN::IAction* action) {
    return action && action->description().name == KV_COMMON::NullAction::actionDescription().name;
}

// The instrument and the factory are kept as plain pointers and the clipboard as a reference, so
// all three must outlive this object. The tray is shared.
SampleCommands::SampleCommands(KV_COMMON::IKinematicInstrument* instrument, std::uint8_t trayIndex,
                               std::shared_ptr<KV_COMMON::ITestActionTray> tray,
                               KV_COMMON::ITestActionFactory* factory, SampleClipboard& clipboard,
                               std::wstring defaultId)
    : m_instrument(instrument), m_trayIndex(trayIndex), m_tray(std::move(tray)), m_factory(factory),
      m_clipboard(clipboard), m_defaultId(std::move(defaultId)) {}

// The menu and setSampleMethod() each call this for themselves, so an index taken from one list is
// looked up in another and depends on the order being the same both times.
std::vector<ORVANTA_CMN::ActionDescription> SampleCommands::methods() const {
    std::vector<ORVANTA_CMN::ActionDescription> list;
    if (m_instrument && m_factory)
        KV_COMMON::RetrieveRankedMethodDescriptions()(list, *m_instrument, m_trayIndex, *m_factory, L"", L"");
    return list;
}

std::shared_ptr<ORVANTA_CMN::IAction> SampleCommands::action(int row) const {
    if (!m_tray || row < 0 || row >= traySize())
        return nullptr;
    // The range is checked on the int because the cast keeps only the low byte: row 256 would
    // otherwise become position 0.
    return m_tray->getAction(static_cast<std::uint8_t>(row));
}

int SampleCommands::traySize() const { return m_tray ? m_tray->getTraySize() : 0; }

// Deleting or inserting at a row shifts the positions after it, so these must be free to change
// too: in a tray of 5, row 2 asks about positions 2, 3 and 4. A row at or past the tray's end
// skips the loop and answers true, which is why callers compare it with traySize() first.
bool SampleCommands::modifiableFrom(int row) const {
    if (!m_tray || row < 0)
        return false;
    for (int position = row; position < traySize(); ++position) {
        if (!m_tray->modifiablePosition(static_cast<std::uint8_t>(position)))
            return false;
    }
    return true;
}

std::shared_ptr<ORVANTA_CMN::IAction> SampleCommands::create(const ORVANTA_CMN::ActionDescription& method) const {
    if (!m_instrument || !m_factory)
        return nullptr;
    return m_factory->createAction(method, *m_instrument, m_trayIndex, L"", nullptr);
}

bool SampleCommands::setSampleMethod(std::size_t k, int row) {
    if (!m_tray || !m_instrument || row < 0 || row >= traySize() ||
        !m_tray->modifiablePosition(static_cast<std::uint8_t>(row)))
        return false;
    const std::vector<ORVANTA_CMN::ActionDescription> list = methods();
    if (k >= list.size())
        return false;
    const auto present = action(row);
    // The identifier belongs to the action, so it is read from the old one before the new one
    // takes its place.
    const std::wstring kept = present ? present->getID() : std::wstring();
    // The new action is made before the tray is touched; if the factory gives none, the row keeps
    // what it had.
    const auto created = create(list[k]);
    if (!created)
        return false;
    // With false the action takes over this row and the later ones stay put, so only this position
    // had to be modifiable. insertAt() passes true to move them down.
    m_tray->insertAction(created, static_cast<std::uint8_t>(row), false);
    if (isNullMethod(list[k]))
        created->setID(L"");
    else
        created->setID(kept.empty() ? m_defaultId : kept);
    // The sample list opens the configuration dialog on true. False covers both a refused change
    // and a new action that is ready as it is.
    return created->mustConfigure();
}

bool SampleCommands::setDefaultMethod(int row) {
    if (!m_instrument)
        return false;
    const ORVANTA_CMN::ActionDescription& wanted = m_instrument->defaultMethod(m_trayIndex);
    const std::vector<ORVANTA_CMN::ActionDescription> list = methods();
    // Turns the default method into the index setSampleMethod() takes. If the tray does not offer
    // a method of that name, the row is left alone.
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].name == wanted.name)
            return setSampleMethod(k, row);
    }
    return false;
}

std::wstring SampleCommands::acceptedID(const std::wstring& text) {
    // What the identifier editor lets a person type, whether the text was typed or pasted: no
    // quotation marks, apostrophes or commas, and at most kIdLimit characters.
    std::wstring id;
    std::copy_if(text.begin(), text.end(), std::back_inserter(id),
                 [](wchar_t c) { return std::wstring_view(kIdRefused).find(c) == std::wstring_view::npos; });
    // The cut comes before the trim, so leading spaces count towards the limit: 3 spaces and 20
    // letters make 23 characters, are cut to 21 and end as 18 letters.
    if (id.size() > static_cast<std::size_t>(kIdLimit))
        id.resize(kIdLimit);
    return trimmedText(id);
}

std::wstring SampleCommands::idRefusedWhy() {
    return trayUiString(kIdRefusedWhyString);
}

void SampleCommands::setSampleID(int row, const std::wstring& text) {
    if (!m_tray)
        return;
    std::wstring id = acceptedID(text);
    if (id.empty())
        id = m_defaultId;
    try {
        if (!action(row))
            return;
        // The action is fetched anew at each step because setDefaultMethod() replaces the one on
        // the row; an earlier pointer would name the replaced action. A blank text has become the
        // default identifier by now, so it fills an empty position as well.
        if (isNullAction(action(row).get()))
            setDefaultMethod(row);
        if (const auto now = action(row))
            now->setID(id);
    } catch (const ActionException&) {
    }
}

int SampleCommands::deleteRows(const std::vector<int>& selected) {
    if (selected.empty())
        return -1;
    std::vector<int> rows = selected;
    std::sort(rows.begin(), rows.end());
    // Going backwards keeps the remaining row numbers valid: with rows 2 and 4 selected, removing
    // 2 first would move the old row 5 to 4. Without a tray modifiableFrom() is false, so m_tray
    // is not used.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < traySize() && modifiableFrom(*it))
            m_tray->removeAction(static_cast<std::uint8_t>(*it), true);
    }
    return rows.front();
}

int SampleCommands::insertAt(const std::vector<int>& selected) {
    if (selected.empty())
        return -1;
    std::vector<int> rows = selected;
    std::sort(rows.begin(), rows.end());
    std::size_t end = 0;
    // Finds the end of the first unbroken run: rows 2, 3, 4 and 7 stop at 4, so the empty position
    // goes in at 4 and the sample that stood there moves to 5.
    while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1)
        ++end;
    const int row = rows[end];
    if (row < traySize() && modifiableFrom(row)) {
        if (const auto empty = create(KV_COMMON::NullMethod::methodDescription()))
            m_tray->insertAction(empty, static_cast<std::uint8_t>(row), true);
    }
    return row + 1;
}

void SampleCommands::copy(const std::vector<int>& selected) {
    // The old content goes first, so copying an empty selection leaves the clipboard empty.
    // Sorting then puts the entries in tray order, whatever order the selection came in.
    m_clipboard.clear();
    std::vector<int> rows = selected;
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (const auto held = action(row))
            m_clipboard.push_back(held);
    }
}

std::shared_ptr<ORVANTA_CMN::IAction> SampleCommands::pasted(const ORVANTA_CMN::IAction& source) const {
    auto made = create(source.description());
    // A method the factory cannot make for this tray becomes an empty position instead, which
    // still receives the source's identifier.
    if (!made)
        made = create(KV_COMMON::NullMethod::methodDescription());
    if (!made)
        return nullptr;
    made->setID(source.getID());
    const auto* from = dynamic_cast<const ORVANTA_CMN::IConfigurable*>(&source);
    auto* to = dynamic_cast<ORVANTA_CMN::IConfigurable*>(made.get());
    if (!from)
        return made;
    std::vector<ORVANTA_CMN::ItemDescription> items;
    from->configParameters(items, L"", ORVANTA_CMN::UserAccessLevel3, m_trayIndex);
    const auto* multi = dynamic_cast<const ORVANTA_CMN::IMultiTemperatureInfoProvider*>(&source);
    std::list<double> available;
    // The temperatures are asked for this object's tray, not the one the sample was copied from,
    // since the clipboard is shared between pages.
    if (multi)
        multi->getAvailableTemperatures(available, m_trayIndex);
    std::vector<std::wstring> temperatures;
    for (const auto& item : items) {
        const auto parameter = from->getConfigParameter(item.key, m_trayIndex);
        if (!parameter)
            continue;
        const std::wstring text = parameter->toString(L"");
        // Temperatures are collected rather than copied key by key, because those this tray cannot
        // run drop out and the others close up. Of 37, 40 and 100 on a tray with 40 and 100, the
        // first two places receive 40 and 100.
        if (multi && item.key.find(multi->multiTempDesignator()) != std::wstring::npos) {
            if (runnableTemperature(text, available))
                temperatures.push_back(text);
        } else if (to) {
            // A parameter the new action lacks (the empty position's, say) has nowhere to go.
            if (const auto target = to->getConfigParameter(item.key, m_trayIndex))
                target->setValue(text, false);
        }
    }
    // If none of the temperatures can run here, the new action keeps the ones it was created with.
    if (multi && to && !temperatures.empty()) {
        std::vector<ORVANTA_CMN::ItemDescription> places;
        to->configParameters(places, multi->multiTempClassification(), ORVANTA_CMN::UserAccessLevel3, m_trayIndex);
        for (std::size_t n = 0; n < places.size(); ++n) {
            const auto target = to->getConfigParameter(places[n].key, m_trayIndex);
            if (!target)
                continue;
            if (n < temperatures.size()) {
                target->setFormat(L"%.2f");
                target->setValue(temperatures[n], false);
            } else {
                // Places left over are marked as unused, in the same format emptyTemperatureText()
                // writes.
                target->setFormat(L"%.17e");
                target->setValue(emptyTemperatureText(), false);
            }
        }
    }
    made->refresh();
    return made;
}

void SampleCommands::paste(const std::vector<int>& selected) {
    if (!m_tray)
        return;
    std::vector<int> rows = selected;
    std::sort(rows.begin(), rows.end());
    // Advances only after an action was placed, so a locked row uses up no entry: with A and B
    // copied and rows 3, 4 and 5 selected, 4 being locked, A goes to 3 and B to 5.
    std::size_t next = 0;
    for (int row : rows) {
        if (next >= m_clipboard.size())
            break;
        if (row >= traySize() || !m_tray->modifiablePosition(static_cast<std::uint8_t>(row)))
            continue;
        if (!m_clipboard[next])
            continue;
        const auto made = pasted(*m_clipboard[next]);
        if (!made)
            continue;
        m_tray->insertAction(made, static_cast<std::uint8_t>(row), false);
        ++next;
    }
}

void SampleCommands::assignIDs(const std::vector<int>& rows, const std::vector<std::wstring>& ids) {
    for (std::size_t n = 0; n < rows.size() && n < ids.size(); ++n) {
        // The try stands inside the loop so that an exception on one row does not keep the
        // following rows from their identifiers.
        try {
            if (isNullAction(action(rows[n]).get()))
                setDefaultMethod(rows[n]);
            if (const auto held = action(rows[n]))
                held->setID(ids[n]);
        } catch (const ActionException&) {
        }
    }
}

KV_COMMON::SampleTrayDataArchiveFilter SampleCommands::setUpFilter(const std::wstring& name) const {
    KV_COMMON::SampleTrayDataArchiveFilter filter;
    filter.instrument = m_instrument;
    filter.actionFactory = m_factory;
    filter.tubeID = m_instrument ? m_instrument->tubeID(m_trayIndex) : std::wstring();
    filter.trayName = name;
    filter.tubeIndex = m_trayIndex;
    return filter;
}

void SampleCommands::saveSetUp(const std::wstring& name) {
    if (!m_tray || name.empty())
        return;
    KV_COMMON::SampleTrayArchiveData record(setUpFilter(name));
    // One entry is stored per position, null ones included, so that the index in the record equals
    // the tray position. restoreSetUp() depends on this.
    for (int position = 0; position < traySize(); ++position)
        record.actions.push_back(action(position));
    if (const auto archive = KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::SampleTrayArchive::getArchiveType()))
        archive->storeData(record);
}

bool SampleCommands::restoreSetUp(const std::wstring& name) {
    if (!m_tray || name.empty())
        return false;
    const auto archive = KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::SampleTrayArchive::getArchiveType());
    if (!archive)
        return false;
    ORVANTA_CMN::ArchiveDataList records;
    archive->retrieveData(records, setUpFilter(name));
    const auto* record = records.empty() ? nullptr
                                         : dynamic_cast<const KV_COMMON::SampleTrayArchiveData*>(records.front().get());
    if (!record)
        return false;
    // The tray is emptied only once a record is in hand; an unknown name leaves it untouched.
    m_tray->removeAll();
    // Stops at the shorter of the two: 8 saved actions on a tray of 5 fill positions 0 to 4. A
    // null entry leaves its position as removeAll() left it.
    for (std::size_t k = 0; k < record->actions.size() && k < static_cast<std::size_t>(traySize()); ++k) {
        if (!record->actions[k])
            continue;
        record->actions[k]->refresh();
        m_tray->insertAction(record->actions[k], static_cast<std::uint8_t>(k), false);
    }
    return true;
}

void SampleCommands::deleteSetUp(const std::wstring& name) {
    if (!m_instrument || name.empty())
        return;
    if (const auto archive =
            KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::SampleTrayNameArchive::getArchiveType()))
        archive->deleteData(name + L":" + m_instrument->tubeID(m_trayIndex) + L":" + m_instrument->instrumentType());
}

} // namespace KV_COMMONGUI
