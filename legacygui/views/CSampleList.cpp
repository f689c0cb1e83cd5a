/*
 * Shows one tray's samples as a two-column grid and turns keys, menu commands, label edits and
 * imports into changes of that tray's actions. The tray record is the truth: a command changes it
 * under its lock, then RefreshRows repaints what differs. Messages about started, finished or
 * updated samples end in the same RefreshRows. The first successful RefreshRows fills m_tray and
 * m_kinds, and commands on this tray do nothing before that. Replaced actions are kept in locals
 * that outlive the lock, so they are destroyed after it is released.
 */
#include "legacygui/views/CSampleList.h"

#include "legacygui/views/GroupUi.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "kincoregui/samples/SampleCommands.h"
#include "kincoregui/samples/SequentialIDsDlg.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/actions/CViscAction.h"
#include "legacygui/views/SettingsFileReader.h"
#include "platform/system/Format.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/CViscoException.h"

#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <locale>
#include <mutex>
#include <utility>

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr unsigned kDefaultIdString = 8014, kHeadingString = 8000, kClearQuestionString = 2004;
constexpr unsigned kImportRunningString = 3026, kImportDefaultsString = 3027, kImportLoadedString = 3028,
                   kImportFailedString = 3029;
constexpr int kMeasurementKind = 1;
constexpr std::uint32_t kMeasurementFields = 0x01; // only the identifier is applied here
// A string's position here is the command offset that ShowMenu appends and RunCommand switches on,
// so the order must follow those command values.
constexpr unsigned kMenuStrings[] = {8007, 8005, 8006, 8008, 8009, 8026, 8003, 8004};
constexpr ui::UINT kKeyF5 = 0x74;
// One bit of a row's item data: Mark sets and clears it without touching the other bits, and
// ShowImage reads it.
constexpr ui::UINT_PTR kEditMark = 0x100;
constexpr unsigned kImagesBitmap = 11004;
constexpr int kImageSize = 16;

// Runs an edit of the tray and drops the action's own failure: one bad row never stops a command.
template <class Edit> void Tolerant(Edit edit) {
    // Other exception types still pass through to the caller.
    try {
        edit();
    } catch (const ActionException&) {
    }
}
} // namespace

CSampleList::CSampleList(ViscometerGroup& group, int trayIndex, SampleClipboard& clipboard)
    : m_group(group), m_trayIndex(trayIndex), m_clipboard(clipboard) {
    // The group may have no instrument for this tray yet; RefreshRows calls Lookup again until one
    // is found.
    Lookup();
    onMessage(kSampleStarted, [this](ui::WPARAM tray, ui::LPARAM sample) -> ui::LRESULT {
        if (int(tray) == m_trayIndex) {
            // The message counts samples from zero and the pane from one: sample 4 of tray 0 puts
            // "5" in pane 1.
            if (m_statusBar && m_statusBar->IsWindow())
                m_statusBar->SetPaneText(m_trayIndex + 1, std::to_wstring(sample + 1));
            RefreshRows();
        }
        return 0;
    });
    onMessage(kTrayFinished, [this](ui::WPARAM tray, ui::LPARAM) -> ui::LRESULT {
        if (int(tray) == m_trayIndex) {
            if (m_statusBar && m_statusBar->IsWindow())
                m_statusBar->SetPaneText(m_trayIndex + 1, L" ");
            RefreshRows();
        }
        return 0;
    });
    onMessage(kSampleUpdated, [this](ui::WPARAM tray, ui::LPARAM) -> ui::LRESULT {
        if (int(tray) == m_trayIndex)
            RefreshRows();
        return 0;
    });
}

CSampleList::~CSampleList() {
    if (m_monitorIndex >= 0)
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
}

bool CSampleList::Lookup() {
    if (m_instrument)
        return true;
    m_instrument = GroupInstrument(m_group, m_trayIndex);
    if (!m_instrument)
        return false;
    // Turns the group's tray number into the instrument's own: with two trays per instrument,
    // group tray 3 is tray 1 of its instrument.
    m_instrumentTray = m_trayIndex % m_instrument->getTrayCount();
    return true;
}

bool CSampleList::Create(ui::CWnd* page, const ui::CRect& rectangle) {
    if (!SampleListControl::Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::WS_TABSTOP | ui::LVS_EDITLABELS |
                                 ui::LVS_REPORT,
                             rectangle, page, kControlId))
        return false;
    SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);
    SetLabelEditLimit(kIdLimit);
    SetLabelEditRefused(KV_COMMONGUI::SampleCommands::kIdRefused, KV_COMMONGUI::SampleCommands::idRefusedWhy());
    {
        ViewResourceScope resources;
        m_images = ui::loadImageList(kImagesBitmap, kImageSize);
        for (int column = 0; column < 2; ++column)
            if (InsertColumn(column, ViewString(kHeadingString + unsigned(column)), ui::LVCFMT_LEFT, kColumnWidth, column) < 0)
                return false;
        m_defaultId = ViewString(kDefaultIdString);
    }
    m_importDirectory = SettingsFileReader::ReadImportDirectory();
    if (m_importDirectory.empty())
        m_importDirectory = SettingsFileReader::DefaultImportDirectory();
    RefreshRows();
    // Registered last, so a grid whose creation failed above is not left as a monitor. The index
    // returned is the one removeMonitor needs later.
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    return true;
}

void CSampleList::OnDestroy() {
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        // A negative index means not registered and keeps the destructor from removing the same
        // monitor twice.
        m_monitorIndex = -1;
    }
    SampleListControl::OnDestroy();
}

// Brings the grid in line with the tray and may be called at any stage: without a window, an
// instrument or a tray record it returns and leaves the rows as they are.
void CSampleList::RefreshRows() {
    if (!IsWindow() || !Lookup())
        return;
    try {
        m_tray = static_cast<TrayOfSampleActions*>(m_instrument->getTrayRecord(m_instrumentTray));
    } catch (const CViscoException&) {
        return;
    }
    // The number of kinds is found by asking for 0, 1, 2 and so on until the instrument throws;
    // with three kinds, kind 3 ends the loop. The actions made here stay as samples of their kind,
    // giving RowIsEmpty its name to compare and ShowMenu its descriptions.
    if (m_kinds.empty()) {
        for (int kind = 0;; ++kind) {
            try {
                m_kinds.emplace_back(m_instrument->createSampleAction(kind));
            } catch (const CViscoException&) {
                break;
            }
        }
    }
    std::lock_guard lock(m_tray->Lock());
    const int size = m_tray->GetSize();
    // Rows are rebuilt only when their number differs. Otherwise they are repainted in place,
    // which keeps the user's selection.
    if (GetItemCount() != size) {
        DeleteAllItems();
        for (int row = 0; row < size; ++row)
            InsertItem(row, L"");
        forgetFocusRow();
    }
    bool changed = false;
    // PaintRow stands to the left of the || so that it runs for each row; the other way round,
    // painting would stop after the first changed row.
    for (int row = 0; row < size; ++row)
        changed = PaintRow(row, m_tray->GetAt(row)) || changed;
    if (changed)
        FitColumns();
}

void CSampleList::FitColumns() {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list)
        return;
    // Action names (longer in Russian) are not cut, and short identifiers leave their column's spare
    // to them.
    const int chrome = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int room = list->width() - chrome;
    std::array<int, 2> need{}, width{};
    for (std::size_t column = 0; column < 2; ++column) {
        // The column is first sized to its content and heading, just to read that width back as
        // the least it needs.
        SetColumnWidth(int(column), ui::LVSCW_AUTOSIZE_USEHEADER);
        need[column] = GetColumnWidth(int(column));
        width[column] = std::max(need[column], kColumnWidth);
    }
    // Built from the needs and the chrome, not from the list's own width. The exchange below
    // stores it before the callback runs, so a nested fit finds the same value and does not call
    // back again.
    const int wanted = need[0] + need[1] + chrome;
    // Space is taken from the first column before the second, and neither goes below its need. For
    // a default width of 100, needs of 60 and 140 and a room of 220, the widths start at 100 and
    // 140; the excess of 20 comes off the first, giving 80 and 140. If the needs alone exceed the
    // room, the columns stay wider than it.
    int excess = width[0] + width[1] - room;
    for (std::size_t column = 0; column < 2 && excess > 0; ++column) {
        const int cut = std::min(excess, width[column] - need[column]);
        width[column] -= cut;
        excess -= cut;
    }
    for (std::size_t column = 0; column < 2; ++column)
        SetColumnWidth(int(column), width[column]);
    // Told last: the sheet may resize the grid, which fits again with the same wanted width.
    if (wanted != std::exchange(m_wantedWidth, wanted) && m_wantedWidthChanged)
        m_wantedWidthChanged();
}

// Call with the tray's lock held, as RefreshRows and Mark do, because the action belongs to the
// tray. The result reports changed text only, since it decides whether the columns are fitted
// again; a new colour or image does not count.
bool CSampleList::PaintRow(int row, Action* action) {
    // One-digit numbers get two leading spaces to line up with longer ones: row 2 gives "  (3)  "
    // and row 11 gives "(12)  ".
    const std::wstring number =
        platform::format::formatW(std::locale::classic(), row + 1 < 10 ? L"  (%d)  " : L"(%2d)  ", row + 1);
    const std::wstring first = number + (action ? action->getSampleID() : std::wstring());
    const std::wstring second = action ? action->getDescription() : std::wstring();
    const bool changed = GetItemText(row, 0) != first || GetItemText(row, 1) != second;
    if (GetItemText(row, 0) != first)
        SetItemText(row, 0, first);
    if (GetItemText(row, 1) != second)
        SetItemText(row, 1, second);
    if (auto* list = qobject_cast<QTreeWidget*>(widget()))
        if (QTreeWidgetItem* item = list->topLevelItem(row)) {
            const bool disabled = action && action->disabled(), running = action && action->running();
            // Grey wins over red when an action is both disabled and running.
            const QBrush brush = disabled ? QBrush(Qt::gray) : running ? QBrush(Qt::red) : QBrush();
            for (int column = 0; column < 2; ++column)
                item->setForeground(column, brush);
        }
    ShowImage(row, action);
    return changed;
}

void CSampleList::ShowImage(int row, Action* action) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return;
    // The edit mark comes first, so a row whose editor is open shows the edited image even while
    // its action is still unconfigured.
    const RowImage image = (GetItemData(row) & kEditMark)    ? EditedImage
                           : action && !action->configured() ? UnconfiguredImage
                                                             : ConfiguredImage;
    // The image number last shown is kept in the item's own data, so a repaint does not set the
    // same icon again.
    if (item->data(0, Qt::UserRole + 1) == QVariant(int(image)))
        return;
    item->setData(0, Qt::UserRole + 1, int(image));
    // An image list that came up short gives an empty icon instead of an index past its end.
    item->setIcon(0, std::size_t(image) < m_images.size() ? m_images[std::size_t(image)] : QIcon());
}

// Takes the tray's lock itself and refuses a row that is out of range or running. On false the new
// action has been destroyed with the parameter, so a caller may use a raw pointer to it only after
// true.
bool CSampleList::Replace(int row, std::unique_ptr<Action> action) {
    std::unique_ptr<Action> old;
    {
        std::lock_guard lock(m_tray->Lock());
        if (row < 0 || row >= m_tray->GetSize() || m_tray->GetAt(row)->running())
            return false;
        old = m_tray->Replace(row, std::move(action));
    }
    return true; // the old action goes with no tray lock held
}

void CSampleList::SetSampleID(int row, const std::wstring& text) {
    if (!m_tray || row < 0 || row >= m_tray->GetSize())
        return;
    // Text that leaves nothing after filtering falls back to the default identifier, so a
    // confirmed edit does not blank the row.
    std::wstring id = KV_COMMONGUI::SampleCommands::acceptedID(text);
    if (id.empty())
        id = m_defaultId;
    // An empty row becomes a measurement with the identifier; the empty action keeps none, so a
    // cancelled editor leaves the row empty as it was.
    if (RowIsEmpty(row)) {
        // The identifier goes in as newId, which makes it survive a cancelled editor.
        SetRowAction(1, row, id);
    } else {
        Tolerant([&] {
            std::lock_guard lock(m_tray->Lock());
            m_tray->GetAt(row)->setSampleID(id);
        });
    }
    RefreshRows();
}

// Kind 0 is the empty action, recognised by its name. Callers have checked m_tray and the row;
// while no kinds are known, no row counts as empty.
bool CSampleList::RowIsEmpty(int row) const {
    std::lock_guard lock(m_tray->Lock());
    return !m_kinds.empty() && m_tray->GetAt(row)->getName() == m_kinds.front()->getName();
}

// Puts a new action of the given kind in a row and opens its editor if it still needs settings. An
// empty newId means that the row keeps its present identifier.
void CSampleList::SetRowAction(int kind, int row, const std::wstring& newId) {
    if (!m_tray || !m_instrument)
        return;
    // Created before anything is touched, so a kind the instrument refuses leaves the row as it
    // was.
    std::unique_ptr<Action> action;
    try {
        action.reset(m_instrument->createSampleAction(kind));
    } catch (const CViscoException&) {
        return;
    }
    std::unique_ptr<Action> old;
    bool edited = false;
    {
        // Held through the editor, as Configure holds it: a new action finds its tray's settings only
        // while no running tray has the lock.
        std::lock_guard lock(m_tray->Lock());
        if (row < 0 || row >= m_tray->GetSize() || m_tray->GetAt(row)->running())
            return;
        const std::wstring id = newId.empty() ? m_tray->GetAt(row)->getSampleID() : newId;
        // The raw pointer stays good after the move below because the tray then owns the same
        // object.
        Action* placed = action.get();
        // Kind 0 has its identifier cleared. For other kinds a row with "A12" and no newId keeps
        // "A12", and a row without an identifier gets the default.
        Tolerant([&] { placed->setSampleID(kind == 0 ? std::wstring() : id.empty() ? m_defaultId : id); });
        old = m_tray->Replace(row, std::move(action));
        if (!placed->configured()) {
            EnsureVisible(row, false);
            Mark(row, true);
            // Stays true if edit() throws, because Tolerant drops the exception; the new action
            // then remains in the row. Only a cancelled editor sets it to false.
            bool accepted = true;
            Tolerant([&] { accepted = placed->edit(); });
            edited = true;
            // A new action whose editor was cancelled never stays half set: the row takes back the
            // action it had. An identifier the user gave the row (typed, numbered) is not undone by
            // the editor's Escape: the row keeps it, with the new action still to be configured.
            if (!accepted && newId.empty())
                old = m_tray->Replace(row, std::move(old));
            // After a cancel the row may hold its former action again and placed may sit in old,
            // so placed is not used from here on; Mark paints whatever the tray now has.
            Mark(row, false);
        }
    }
    old.reset(); // the replaced action goes with no tray lock held
    RefreshRows();
    if (edited)
        focusAfterDialog();
}

void CSampleList::Mark(int row, bool on) {
    const ui::UINT_PTR data = GetItemData(row);
    SetItemData(row, on ? data | kEditMark : data & ~kEditMark);
    // The row shows its new action and the mark while the editor is open.
    if (m_tray) {
        // SetRowAction calls Mark with this lock already held, so the tray's mutex must be one
        // that the same thread can take again.
        std::lock_guard lock(m_tray->Lock());
        if (row < m_tray->GetSize() && PaintRow(row, m_tray->GetAt(row)))
            FitColumns();
    }
}

// False means that the user cancelled. An editor that fails with an ActionException gives true, so
// ConfigureSelected goes on to the next row. The lock is held for as long as the editor is open.
bool CSampleList::ConfigureRow(int row) {
    bool accepted = true;
    std::wstring before, after;
    {
        std::lock_guard lock(m_tray->Lock());
        Action* action = m_tray->GetAt(row);
        // The state is compared before and after, so an editor closed without a change causes no
        // refresh.
        before = action->getState();
        try {
            accepted = action->edit();
        } catch (const ActionException&) {
            return true;
        }
        after = action->getState();
    }
    if (accepted && before != after)
        RefreshRows();
    return accepted;
}

void CSampleList::ConfigureSelected() {
    if (!m_tray)
        return;
    configureRows([this] {
        for (int row : SelectedRows()) {
            Mark(row, true);
            const bool accepted = ConfigureRow(row);
            // The mark comes off before the cancel is looked at, otherwise the row would keep the
            // edited image. Cancelling stops the remaining rows; those already accepted keep their
            // changes.
            Mark(row, false);
            if (!accepted)
                break;
        }
    });
}

// Call with the lock held. Checks from the row to the tray's end because a shift moves all of
// these: a running sample in row 5 blocks a change at row 3 but not at row 6.
bool CSampleList::Movable(int row) const {
    for (int r = row; r < m_tray->GetSize(); ++r)
        if (m_tray->GetAt(r)->running() || m_tray->GetAt(r)->disabled())
            return false;
    return true;
}

void CSampleList::DeleteRow(int row) {
    // Declared outside the locked block so that the removed sample is destroyed after the lock is
    // released.
    std::vector<std::unique_ptr<Action>> gone;
    {
        std::lock_guard lock(m_tray->Lock());
        if (row < 0 || row >= m_tray->GetSize() || !Movable(row))
            return;
        std::unique_ptr<Action> empty(m_instrument->createSampleAction(0));
        // Works upwards, handing each displaced action to the row above. Deleting row 1 of A, B,
        // C, D puts the empty action in row 3, D in row 2 and C in row 1, which leaves B in the
        // variable.
        for (int r = m_tray->GetSize() - 1; r >= row; --r)
            empty = m_tray->Replace(r, std::move(empty)); // each position takes the one below it
        gone.push_back(std::move(empty));
    }
    RefreshRows();
}

void CSampleList::InsertRow(int row) {
    std::vector<std::unique_ptr<Action>> gone;
    {
        std::lock_guard lock(m_tray->Lock());
        if (row < 0 || row >= m_tray->GetSize() || !Movable(row))
            return;
        std::unique_ptr<Action> moving(m_instrument->createSampleAction(0));
        // Works downwards: inserting at row 1 of A, B, C, D gives A, empty, B, C and leaves D in
        // the variable. The tray's size does not change.
        for (int r = row; r < m_tray->GetSize(); ++r)
            moving = m_tray->Replace(r, std::move(moving)); // each position passes its sample down
        gone.push_back(std::move(moving));                // the last position's sample drops out
    }
    RefreshRows();
}

void CSampleList::DeleteSelected() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !m_tray)
        return;
    // Goes from the last row up because DeleteRow pulls later samples up. With rows 2 and 4
    // selected, deleting row 2 first would move row 4's sample to row 3, and the wrong one would
    // go next.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        DeleteRow(*it);
    Select(rows.front());
}

void CSampleList::InsertAtSelection() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !m_tray)
        return;
    // The insertion point is the end of the first unbroken run of selected rows: 2, 3, 6 gives 3,
    // while 2, 3, 4 gives 4.
    int at = rows.back();
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        if (rows[i + 1] != rows[i] + 1) {
            at = rows[i];
            break;
        }
    InsertRow(at);
    // Follows the sample that was pushed down, or stays on the last row if there is none below.
    Select(std::min(at + 1, GetItemCount() - 1));
}

// Copies each action's name and state instead of the action, so a paste still works after the
// source rows have changed. Rows beyond the clipboard's capacity are left out.
void CSampleList::CopySelected() {
    if (!m_tray)
        return;
    m_clipboard.count = 0;
    std::lock_guard lock(m_tray->Lock());
    for (int row : SelectedRows()) {
        if (m_clipboard.count == SampleClipboard::kCapacity)
            break;
        Action* action = m_tray->GetAt(row);
        m_clipboard.names[std::size_t(m_clipboard.count)] = action->getName();
        m_clipboard.states[std::size_t(m_clipboard.count++)] = action->getState();
    }
}

void CSampleList::PasteSelected() {
    if (!m_tray || !m_instrument)
        return;
    int next = 0;
    for (int row : SelectedRows()) {
        if (next >= m_clipboard.count)
            break;
        {
            std::lock_guard lock(m_tray->Lock());
            // A running row is passed over without using up an entry: pasting X and Y on rows 1,
            // 2, 3 with row 2 running puts X in row 1 and Y in row 3.
            if (m_tray->GetAt(row)->running())
                continue;
        }
        // Counted before the action is created, so an entry that this instrument cannot make is
        // used up and its row keeps what it had.
        const std::size_t entry = std::size_t(next++);
        try {
            std::unique_ptr<Action> action(m_instrument->createActionByName(m_clipboard.names[entry]));
            action->setState(m_clipboard.states[entry]);
            // The lock was released after the check above, so Replace tests again whether the row
            // is running.
            Replace(row, std::move(action));
        } catch (const CViscoException&) {
        }
    }
    RefreshRows();
}

void CSampleList::AssignSequentialIDs() {
    std::vector<int> rows = SelectedRows();
    if (rows.empty() || !m_tray)
        return;
    // A single selected row stands for itself and the rows below it, which are selected too so
    // that the user sees the range.
    if (rows.size() == 1)
        for (int row = rows.front() + 1; row < GetItemCount(); ++row) {
            SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
            rows.push_back(row);
        }
    KV_COMMONGUI::SequentialIDsDlg dialog(static_cast<unsigned short>(rows.size()));
    if (dialog.DoModal() != ui::IDOK)
        return;
    const long wanted = std::wcstol(dialog.GetNumberOfSamples().c_str(), nullptr, 10);
    // Stops at the typed count or at the last row, whichever comes first. Text that is no number
    // converts to 0 and changes nothing.
    for (long n = 1; n <= wanted && n <= long(rows.size()); ++n) {
        const int row = rows[std::size_t(n - 1)];
        const std::wstring id = KV_COMMONGUI::SampleCommands::acceptedID(
            dialog.GetPrefix() + dialog.GetNextID(n == wanted) + dialog.GetSuffix());
        if (RowIsEmpty(row)) {
            // An empty row has to become a measurement first, since the empty action keeps no
            // identifier.
            SetRowAction(1, row, id.empty() ? m_defaultId : id);
        } else {
            Tolerant([&] {
                std::lock_guard lock(m_tray->Lock());
                m_tray->GetAt(row)->setSampleID(id);
            });
        }
    }
    RefreshRows();
}

void CSampleList::ImportSamples() {
    if (!m_tray || !m_instrument)
        return;
    ViewResourceScope resources;
    // One running sample refuses the whole import, before a file is even chosen. A sample may
    // still start while the file dialog is open; ApplyImport leaves such a row alone through
    // Replace.
    if (AnyRunning()) {
        ui::AfxMessageBox(ViewString(kImportRunningString), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    std::wstring path;
    if (!SettingsFileReader::ChooseFile(m_importDirectory, path))
        return;
    SettingsFileReader reader;
    RegisterImportKinds(reader);
    ImportedSamples samples;
    ImportCounters counters;
    if (!reader.ReadFile(path, samples, counters)) {
        ui::AfxMessageBox(platform::format::formatW(std::locale::classic(), ViewString(kImportFailedString), path),
                          ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    ApplyImport(samples);
    // The file was read, but a rejected record or an invalid or missing field selects the message
    // about defaults instead of the plain one.
    const bool defaults = counters.rejectedRecords > 0 || counters.invalidFields > 0 || counters.missingFields > 0;
    ui::AfxMessageBox(ViewString(defaults ? kImportDefaultsString : kImportLoadedString),
                      ui::MB_OK | ui::MB_ICONINFORMATION);
}

void CSampleList::RegisterImportKinds(SettingsFileReader& reader) {
    reader.RegisterKind(kMeasurementKind, kMeasurementFields);
}

bool CSampleList::AnyRunning() const {
    if (!m_tray)
        return false;
    std::lock_guard lock(m_tray->Lock());
    for (int row = 0; row < m_tray->GetSize(); ++row)
        if (m_tray->GetAt(row)->running())
            return true;
    return false;
}

void CSampleList::ApplyImport(const ImportedSamples& samples) {
    if (!m_tray || !m_instrument)
        return;
    std::size_t next = 0;
    // Goes over the whole tray, not just the imported samples: three samples in a tray of ten fill
    // rows 0 to 2 and empty rows 3 to 9. Samples beyond the tray's size are not used.
    for (int row = 0; row < m_tray->GetSize(); ++row) {
        const bool imported = next < samples.kinds.size();
        try {
            std::unique_ptr<Action> action(m_instrument->createSampleAction(imported ? samples.kinds[next] : 0));
            // Ownership moves to Replace below, so this pointer may be followed only once that has
            // returned true.
            Action* placed = action.get();
            // Imported identifiers are held to the characters a typed one may have.
            placed->setSampleID(imported ? KV_COMMONGUI::SampleCommands::acceptedID(samples.identifiers[next]) : std::wstring());
            // The grid's tray names the tube: a running tray may hold its lock meanwhile.
            if (Replace(row, std::move(action)))
                if (auto* measurement = dynamic_cast<CViscAction*>(placed))
                    measurement->ReloadTubeParams(m_instrumentTray);
        } catch (const CViscoException&) {
            // That imported sample is skipped; the row keeps what it had.
        }
        // Advances even when the row was skipped, which keeps sample n paired with row n.
        if (imported)
            ++next;
    }
    RefreshRows();
}

void CSampleList::ClearAllTrays() {
    {
        ViewResourceScope resources;
        if (ui::AfxMessageBox(ViewString(kClearQuestionString), ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
            ui::IDYES)
            return;
    }
    // Goes through the trays of the whole group, each found through its own instrument; positions
    // without an instrument or a tray record are passed over.
    for (int groupTray = 0; groupTray < m_group.getMaxTrayCount(); ++groupTray) {
        ViscometerInstrument* instrument = GroupInstrument(m_group, groupTray);
        if (!instrument)
            continue;
        TrayOfSampleActions* tray = nullptr;
        try {
            tray = static_cast<TrayOfSampleActions*>(instrument->getTrayRecord(groupTray % instrument->getTrayCount()));
        } catch (const CViscoException&) {
            continue;
        }
        // Declared before the lock: locals are destroyed in reverse order, so the lock is released
        // first and the old actions go after it. Running samples stay in place.
        std::vector<std::unique_ptr<Action>> gone;
        std::lock_guard lock(tray->Lock());
        for (int row = 0; row < tray->GetSize(); ++row)
            if (!tray->GetAt(row)->running())
                gone.push_back(tray->Replace(row, std::unique_ptr<Action>(instrument->createSampleAction(0))));
    }
    // The other trays' grids would still show samples that Run no longer finds.
    if (m_groupRefresh)
        m_groupRefresh();
    else
        RefreshRows();
}

// A row counts only if it is selected as well as focused. The -1 for none is turned away by
// EditIdentifier and by the F5 key.
int CSampleList::FocusedRow() const {
    for (int row : SelectedRows())
        if (GetItemState(row, ui::LVIS_FOCUSED) & ui::LVIS_FOCUSED)
            return row;
    return -1;
}

bool CSampleList::EditIdentifier(int row) {
    if (!m_tray || row < 0 || row >= m_tray->GetSize())
        return false;
    std::wstring id;
    {
        std::lock_guard lock(m_tray->Lock());
        if (m_tray->GetAt(row)->disabled())
            return false;
        // The editor starts from the bare identifier, because the cell's text also carries the row
        // number. The lock ends with this block and is not held while the user types.
        id = m_tray->GetAt(row)->getSampleID();
    }
    return EditLabel(row, id);
}

void CSampleList::EndLabelEdit(int row, const std::wstring* text) {
    // Called for a cancelled edit too; a null text means that there is nothing to store.
    endRowEdit(row);
    if (row >= 0 && text)
        SetSampleID(row, *text);
}

bool CSampleList::OpenNextEditor(int row) {
    return EditIdentifier(row);
}

void CSampleList::ShowMenu(int row, int x, int y) {
    if (IsEditingLabel())
        return;
    // A click outside the rows selects them all and opens no menu.
    if (row < 0) {
        for (int i = 0; i < GetItemCount(); ++i)
            SetItemState(i, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        return;
    }
    if (!m_tray || row >= GetItemCount())
        return;
    // Adds the row to the selection without clearing the others, so the chosen command works on
    // all selected rows.
    SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    {
        std::lock_guard lock(m_tray->Lock());
        if (m_tray->GetAt(row)->disabled())
            return;
    }
    ViewResourceScope resources;
    ui::CMenu menu;
    menu.CreatePopupMenu();
    // Command ids run without a gap: the kinds first, then the fixed commands. With three kinds,
    // kFirstCommand to kFirstCommand + 2 set an action and kFirstCommand + 3 is the first entry of
    // kMenuStrings. RunCommand divides them by the same m_kinds size.
    const unsigned kinds = unsigned(m_kinds.size());
    for (unsigned k = 0; k < kinds; ++k)
        menu.AppendMenu(ui::MF_STRING, kFirstCommand + k,
                        platform::format::formatW(std::locale::classic(), L"&%d ", int(k)) + m_kinds[k]->getDescription());
    for (unsigned offset = 0; offset < std::size(kMenuStrings); ++offset) {
        if (offset == Configure || offset == Delete || offset == Import)
            menu.AppendMenu(ui::MF_SEPARATOR);
        // Paste waits for a copy.
        const bool grey = offset == Paste && m_clipboard.count == 0;
        menu.AppendMenu(grey ? ui::MF_GRAYED : ui::MF_STRING, kFirstCommand + kinds + offset,
                        ViewString(kMenuStrings[offset]));
    }
    const int chosen = menu.TrackPopupMenu(ui::TPM_RIGHTALIGN | ui::TPM_NONOTIFY | ui::TPM_RETURNCMD, x, y, this);
    // Zero means that the menu was closed without a choice.
    if (chosen > 0)
        RunCommand(unsigned(chosen));
}

void CSampleList::RunCommand(unsigned command) {
    const unsigned kinds = unsigned(m_kinds.size());
    // The arithmetic below is unsigned, so a smaller command would wrap round to a huge offset.
    if (command < kFirstCommand)
        return;
    if (command < kFirstCommand + kinds) {
        for (int row : SelectedRows())
            SetRowAction(int(command - kFirstCommand), row);
        return;
    }
    switch (command - kFirstCommand - kinds) {
    case Configure: ConfigureSelected(); break;
    case Delete: DeleteSelected(); break;
    case Insert: InsertAtSelection(); break;
    case Copy: CopySelected(); break;
    case Paste: PasteSelected(); break;
    case Import: ImportSamples(); break;
    case Sequential: AssignSequentialIDs(); break;
    case Clear: ClearAllTrays(); break;
    default: break;
    }
}

void CSampleList::OnContextMenu(ui::CWnd*, ui::CPoint screen) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list || IsEditingLabel())
        return;
    const QPoint inside = list->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    QTreeWidgetItem* item = list->itemAt(inside);
    // A point that hits no item is tried again near the left edge at the same height, so a click
    // beside the text still finds its row.
    if (!item)
        item = list->itemAt(QPoint(2, inside.y()));
    ShowMenu(item ? list->indexOfTopLevelItem(item) : -1, screen.x, screen.y);
}

// True means that the key was taken, even if the command had nothing to act on; false leaves the
// key to the caller.
bool CSampleList::OnRowKey(ui::UINT key, bool control) {
    if (control && key == 'C')
        CopySelected();
    else if (control && key == 'V')
        PasteSelected();
    else if (!control && key == ui::VK_INSERT)
        InsertAtSelection();
    else if (!control && key == ui::VK_DELETE)
        DeleteSelected();
    else if (!control && key == ui::VK_F2)
        EditIdentifier(FocusedRow());
    else if (!control && key == kKeyF5) {
        if (const int row = FocusedRow(); row >= 0) {
            const ui::CPoint at = rowMenuPoint(row);
            ShowMenu(row, at.x, at.y);
        }
    } else
        return false;
    return true;
}

} // namespace LX_41
