/*
 * Shows one tray as a two-column list, with position and identifier on the left and method or
 * result on the right, and turns keys, clicks and menu choices into SampleCommands calls on the
 * selected rows. refreshSamples() compares the rows with the tray's actions and rewrites what
 * differs, so commands change the tray and then call it. Notices from the instrument manager are
 * posted as messages and handled by the functions set in the constructor. create() makes the
 * window and then registers the monitor, which OnDestroy() or the destructor removes again.
 */
#include "kincoregui/samples/SampleList.h"

#include "kincoregui/samples/SampleArchiveDlg.h"
#include "kincoregui/samples/SampleCommentDlg.h"
#include "kincoregui/samples/SampleConfigDlg.h"
#include "kincoregui/samples/SequentialIDsDlg.h"
#include "kincoregui/samples/TrayUiResources.h"
#include "kincoregui/tray/IClearTrays.h"

#include "appcore/instruments/InstrumentManager.h"
#include "framework/IAction.h"
#include "framework/IConfigurable.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicSample.h"
#include "kincore/IKinematicSampleAccess.h"
#include "kincore/ITestActionTray.h"
#include "kincore/IWaitingResults.h"
#include "platform/system/Format.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"

#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPoint>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <locale>

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {

constexpr ui::UINT kKeyF5 = 0x74;
constexpr unsigned kDefaultIdString = 38014;
constexpr unsigned kImagesBitmap = 142;
constexpr unsigned kHeadingStrings = 37000;
constexpr unsigned kConfigureString = 37007;
constexpr unsigned kCommentString = 37013;
constexpr unsigned kDeleteString = 37005;
constexpr unsigned kInsertString = 37006;
constexpr unsigned kCopyString = 37008;
constexpr unsigned kPasteString = 37009;
constexpr unsigned kSequentialString = 37003;
constexpr unsigned kClearString = 37004;
constexpr unsigned kSaveString = 37010;
constexpr unsigned kRestoreString = 37011;
constexpr unsigned kDeleteSetUpString = 37012;

// The offsets of the fixed commands after the method entries.
enum MenuOffset : unsigned { Configure = 0, Comment, Delete, Insert, Copy, Paste, Sequential, Clear, Save, Restore, DeleteSetUp };

// "<tray>,<position>,..." as two bytes; 255 each when the text has fewer than two fields.
void parseContext(const std::wstring& context, unsigned& tray, unsigned& position) {
    tray = position = 255;
    const auto comma = context.find(L',');
    if (comma == std::wstring::npos)
        return;
    tray = static_cast<unsigned>(std::wcstoul(context.c_str(), nullptr, 10)) & 0xFF;
    position = static_cast<unsigned>(std::wcstoul(context.c_str() + comma + 1, nullptr, 10)) & 0xFF;
}

// Hands the list's left presses and double clicks on its rows to a test that may refuse them.
class SampleRowClickFilter : public QObject {
public:
    SampleRowClickFilter(std::function<bool(const QPoint&)> allowed, QObject* parent)
        : QObject(parent), m_allowed(std::move(allowed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Returning true stops the event before the list sees it. The button is tested first, so
        // the test with its beep runs for left clicks alone.
        return mouse->button() == Qt::LeftButton && !m_allowed(mouse->position().toPoint());
    }

private:
    std::function<bool(const QPoint&)> m_allowed;
};

} // namespace

SampleList::SampleList(KV_COMMON::IKinematicInstrument* instrument, int pagePosition, std::uint8_t trayIndex,
                       SampleClipboard& clipboard, KV_COMMON::ITestActionFactory* factory,
                       std::shared_ptr<KV_COMMON::ITestActionTray> tray, IClearTrays* clearTrays)
    : m_instrument(instrument), m_pagePosition(pagePosition), m_trayIndex(trayIndex), m_tray(tray),
      m_clearTrays(clearTrays), m_commands(instrument, trayIndex, tray, factory, clipboard, trayUiString(kDefaultIdString)),
      m_defaultId(trayUiString(kDefaultIdString)) {
    // The message carries the tray in wParam and the position, counted from 0, in lParam; position
    // 4 shows as 5 in this page's status pane. Notices for other trays are ignored.
    onMessage(kActionBegun, [this](ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        if (wParam == m_trayIndex) {
            if (m_statusBar && m_statusBar->IsWindow())
                m_statusBar->SetPaneText(m_pagePosition + 1, std::to_wstring(lParam + 1));
            refreshSamples();
        }
        return 0;
    });
    // This notice names no tray, so the pane is blanked and the rows refreshed without a
    // comparison.
    onMessage(kThreadFinished, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        if (m_statusBar && m_statusBar->IsWindow())
            m_statusBar->SetPaneText(m_pagePosition + 1, L" ");
        refreshSamples();
        return 0;
    });
    onMessage(kActionFinished, [this](ui::WPARAM wParam, ui::LPARAM) -> ui::LRESULT {
        if (wParam == m_trayIndex)
            refreshSamples();
        return 0;
    });
}

SampleList::~SampleList() {
    // A negative index means that no monitor is registered. OnDestroy() sets it to -1 after
    // removing the monitor, so it is not removed a second time here.
    if (m_monitorIndex >= 0)
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
}

bool SampleList::create(ui::CWnd* page, const ui::CRect& rectangle) {
    if (!Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::WS_TABSTOP | ui::LVS_EDITLABELS | ui::LVS_REPORT,
                rectangle, page, kControlId))
        return false;
    SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);
    SetLabelEditLimit(kIdLimit);
    SetLabelEditRefused(SampleCommands::kIdRefused, SampleCommands::idRefusedWhy());
    {
        TrayUiScope resources;
        const std::vector<QIcon> images = ui::loadImageList(kImagesBitmap, 16);
        // Copies no more images than both sides can hold, so a shorter or longer strip does not
        // run past either array.
        std::copy_n(images.begin(), std::min(images.size(), m_images.size()), m_images.begin());
        for (int column = 0; column < 2; ++column) {
            if (InsertColumn(column, trayUiString(kHeadingStrings + column), ui::LVCFMT_LEFT, 180, column) < 0)
                return false;
        }
    }
    // A test's line (its result, and why it waits to be stored) takes the width the sample IDs leave
    // and goes on over a further line rather than lose its middle.
    if (auto* tree = qobject_cast<QTreeWidget*>(widget()))
        tree->header()->setStretchLastSection(true);
    WrapLongTexts();
    refreshSamples();
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    return true;
}

void SampleList::OnAttach() {
    SampleListControl::OnAttach();
    if (auto* tree = qobject_cast<QTreeWidget*>(widget())) {
        // Qt delivers a scroll area's mouse events to its viewport, so the filter sits there, and
        // the positions it receives are already in the coordinates hitRow() needs.
        m_clickFilter = new SampleRowClickFilter(
            [this](const QPoint& at) { return clickAllowed(hitRow(at.x(), at.y())); }, tree->viewport());
        tree->viewport()->installEventFilter(m_clickFilter);
    }
}

void SampleList::OnContextMenu(ui::CWnd*, ui::CPoint screen) {
    // The sample action menu opens on a right click as on F5.
    if (IsEditingLabel())
        return;
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return;
    // The row is looked up in viewport coordinates, while the menu opens at the original screen
    // point. A click below the rows gives -1, which showActionMenu() treats as a request to select
    // all.
    const QPoint inside = tree->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    showActionMenu(hitRow(inside.x(), inside.y()), screen.x, screen.y);
}

void SampleList::OnDetach() {
    // The filter is a child of the viewport, which would delete it on its own destruction.
    // Deleting it before the base detaches, and clearing the pointer, rules out a second delete.
    delete m_clickFilter;
    m_clickFilter = nullptr;
    SampleListControl::OnDetach();
}

int SampleList::hitRow(int x, int y) const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return -1;
    QTreeWidgetItem* item = tree->itemAt(QPoint(x, y));
    // A click beside the columns hits no item, so the same height is tried again near the left
    // edge. If that fails too, the click was not on a row and the result is -1.
    if (!item)
        item = tree->itemAt(QPoint(2, y));
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

// Refuses rows outside the tray, rows without an action, disabled actions and clicks made while an
// identifier is being edited, and beeps each time. Testing the range first keeps action() from
// being asked for rows that do not exist.
bool SampleList::clickAllowed(int row) {
    const auto action = row >= 0 && row < m_commands.traySize() ? m_commands.action(row) : nullptr;
    if (action && !action->disabled() && !IsEditingLabel())
        return true;
    ui::MessageBeep(ui::MB_ICONERROR);
    return false;
}

void SampleList::OnDestroy() {
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        m_monitorIndex = -1;
    }
    SampleListControl::OnDestroy();
}

// The action must not be null. The text starts as the method's display name, is replaced by the
// sample's result when there is one to show, and finally passes through waitingLine() if the
// action can report waiting results.
std::wstring SampleList::actionText(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const {
    std::wstring text = action->description().displayName;
    const ORVANTA_CMN::ActionStatus status = action->status();
    auto* results = dynamic_cast<KV_COMMON::IWaitingResults*>(action.get());
    // A test whose results are all stored, one of them waiting, washes the tube or holds the tray
    // meanwhile: its result is known and is shown with the wait, from the moment the row waits.
    const bool resultWaits = results && action->disabled() && !results->whyResultsWait().empty();
    if (status >= 0 || resultWaits) {
        if (auto* access = dynamic_cast<KV_COMMON::IKinematicSampleAccess*>(action.get())) {
            // While the tray is paused, an unfinished test shows its method name; completed and
            // waiting results stay visible.
            if (!m_tray->paused() || status == ORVANTA_CMN::ActionCompleted || resultWaits) {
                if (const auto sample = access->getKVSampleInfo())
                    text = sample->resultStr(L"%#8.4g");
            }
        }
    }
    // From the moment a result row waits to be stored until it is, through the wash after it.
    if (results)
        text = results->waitingLine(text);
    return text;
}

std::wstring SampleList::rowText(int row, const ORVANTA_CMN::IAction* action) const {
    // Numbers below 10 get two extra spaces in front to make up for the missing digit: row 8 gives
    // "  (9)  " and row 9 gives "(10)  ".
    const std::wstring number = platform::format::formatW(std::locale::classic(), row < 9 ? L"  (%d)  " : L"(%2d)  ", row + 1);
    return number + (action ? action->getID() : std::wstring());
}

void SampleList::refreshSamples() {
    if (!IsWindow() || !m_instrument)
        return;
    unsigned trays = 0;
    // Tray indices run on through the baths: two baths of 2 tubes each allow 0 to 3, and an index
    // of 4 ends the refresh below.
    for (std::uint8_t bath = 0; bath < m_instrument->numBaths(); ++bath)
        trays += m_instrument->numTubesInBath(bath);
    if (m_trayIndex >= trays)
        return;
    const int size = m_instrument->traySize(m_trayIndex);
    // Rows are rebuilt only when their number changes; otherwise the items stay, and with them
    // their selection and item data. After a rebuild the remembered focus row is dropped, as its
    // item is gone.
    if (GetItemCount() != size) {
        DeleteAllItems();
        for (int row = 0; row < size; ++row)
            InsertItem(row, L"");
        forgetFocusRow();
    }
    for (int row = 0; row < size; ++row) {
        const auto action = m_tray ? m_commands.action(row) : nullptr;
        const std::wstring first = rowText(row, action.get());
        const std::wstring second = action ? actionText(action) : std::wstring();
        // Texts are written only when they differ, so frequent notices do not disturb rows that
        // stay the same.
        if (GetItemText(row, 0) != first)
            SetItemText(row, 0, first);
        if (GetItemText(row, 1) != second)
            SetItemText(row, 1, second);
        if (auto* tree = qobject_cast<QTreeWidget*>(widget())) {
            // The running test in red, tests that may not be edited greyed.
            const bool running = action && action->status() == ORVANTA_CMN::ActionRunning;
            const bool disabled = action && action->disabled();
            // Disabled wins over running, so a running test that may not be edited is grey, not
            // red. The empty brush removes a colour set by an earlier refresh.
            const QBrush brush = disabled ? QBrush(Qt::gray) : running ? QBrush(Qt::red) : QBrush();
            if (QTreeWidgetItem* item = tree->topLevelItem(row)) {
                for (int column = 0; column < 2; ++column)
                    item->setForeground(column, brush);
            }
        }
        showRowImage(row, action.get());
    }
}

SampleList::RowImage SampleList::rowImage(int row) const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    return item ? RowImage(item->data(0, Qt::UserRole + 1).toInt()) : NoImage;
}

void SampleList::showRowImage(int row, const ORVANTA_CMN::IAction* action) {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item)
        return;
    // The mark set by configureMarked() wins over the action's own state, so the row shows that
    // its dialog is open even while the action still must be configured.
    const RowImage image = (GetItemData(row) & kConfiguringMark) ? ConfiguringImage
                           : action && action->mustConfigure()   ? MustConfigureImage
                                                                 : NoImage;
    // The stored number alone is not enough to skip the work: a new item has no icon yet and must
    // receive one even if the number already matches.
    if (rowImage(row) == image && !item->icon(0).isNull())
        return;
    item->setData(0, Qt::UserRole + 1, int(image));
    item->setIcon(0, m_images[std::size_t(image)]);
}

void SampleList::clearTray() {
    if (!m_tray)
        return;
    for (int position = 0; position < m_tray->getTraySize(); ++position) {
        // Removing with false leaves the later positions where they are, so the loop can run
        // forwards, unlike deleteRows(). Locked positions are passed over.
        if (m_tray->modifiablePosition(static_cast<std::uint8_t>(position)))
            m_tray->removeAction(static_cast<std::uint8_t>(position), false);
    }
    refreshSamples();
}

void SampleList::setSampleID(int row, const std::wstring& text) {
    m_commands.setSampleID(row, text);
    refreshSamples();
}

// Gives the row that is both selected and focused, provided its action may be edited. The first
// such row decides, and -1 tells the key handlers to do nothing.
int SampleList::currentRow() const {
    for (int row : selectedRows()) {
        if ((GetItemState(row, ui::LVIS_FOCUSED) & ui::LVIS_FOCUSED) && row < m_commands.traySize()) {
            const auto action = m_commands.action(row);
            return action && !action->disabled() ? row : -1;
        }
    }
    return -1;
}

bool SampleList::editIdentifier(int row) {
    // The editor holds the identifier alone, not the position number the row shows before it.
    const auto action = row >= 0 && row < m_commands.traySize() ? m_commands.action(row) : nullptr;
    return EditLabel(row, action ? action->getID() : std::wstring());
}

void SampleList::endLabelEdit(int row, const std::wstring* text) {
    // The edit state is ended before the identifier is set, because setSampleID() refreshes the
    // rows. A null text leaves the identifier as it was.
    endRowEdit(row);
    if (row >= 0 && text)
        setSampleID(row, *text);
}

bool SampleList::OpenNextEditor(int row) {
    // Opens only if the row is also the current one, so a locked or unselected row gets no editor.
    return currentRow() == row && editIdentifier(row);
}

bool SampleList::PreTranslateMessage(ui::MSG& msg) {
    // Delete and Insert act neither on the identifier being edited nor on the list.
    if (IsEditingLabel() && msg.message == ui::WM_KEYDOWN && (msg.wParam == ui::VK_DELETE || msg.wParam == ui::VK_INSERT))
        return true;
    return SampleListControl::PreTranslateMessage(msg);
}

// Handled keys answer true even when they change nothing, such as F2 without a current row; false
// leaves the key to the caller. Commands that change the tray are followed by a refresh, which
// copying does not need.
bool SampleList::OnRowKey(ui::UINT key, bool control) {
    if (control && key == 'C') {
        m_commands.copy(selectedRows());
    } else if (control && key == 'V') {
        m_commands.paste(selectedRows());
        refreshSamples();
    } else if (!control && key == ui::VK_INSERT) {
        selectRow(m_commands.insertAt(selectedRows()));
        refreshSamples();
    } else if (!control && key == ui::VK_DELETE) {
        selectRow(m_commands.deleteRows(selectedRows()));
        refreshSamples();
    } else if (!control && key == ui::VK_F2) {
        if (const int row = currentRow(); row >= 0)
            editIdentifier(row);
    } else if (!control && key == kKeyF5) {
        if (const int row = currentRow(); row >= 0) {
            const ui::CPoint at = rowMenuPoint(row);
            showActionMenu(row, at.x, at.y);
        }
    } else {
        return false;
    }
    return true;
}

void SampleList::showActionMenu(int row, int x, int y) {
    TrayUiScope resources;
    if (row < 0) {
        // Below the last row: every row is selected, and there is no menu.
        for (int i = 0; i < GetItemCount(); ++i)
            SetItemState(i, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        return;
    }
    if (row >= GetItemCount())
        return;
    // A click inside the selection keeps all of it, so the command applies to every selected row.
    // A click outside first makes the clicked row the selection.
    if (!(GetItemState(row, ui::LVIS_SELECTED) & ui::LVIS_SELECTED))
        selectRow(row);
    SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    const auto action = m_commands.action(row);
    if (!action || action->disabled())
        return;
    const auto methods = m_commands.methods();
    const unsigned n = static_cast<unsigned>(methods.size());
    ui::CMenu menu;
    menu.CreatePopupMenu();
    for (unsigned k = 0; k < n; ++k)
        menu.AppendMenu(ui::MF_STRING, kFirstMethodCommand + k,
                        platform::format::formatW(std::locale::classic(), L"&%d ", static_cast<int>(k)) + methods[k].displayName);
    // The fixed commands are numbered after the methods. With 3 methods, Configure is
    // kFirstMethodCommand + 3 and Paste, at offset 5, is kFirstMethodCommand + 8.
    const unsigned base = kFirstMethodCommand + n;
    auto item = [&](unsigned offset, unsigned text, ui::UINT flags = ui::MF_STRING) {
        menu.AppendMenu(flags, base + offset, trayUiString(text));
    };
    menu.AppendMenu(ui::MF_SEPARATOR);
    item(Configure, kConfigureString);
    item(Comment, kCommentString);
    menu.AppendMenu(ui::MF_SEPARATOR);
    item(Delete, kDeleteString);
    item(Insert, kInsertString);
    item(Copy, kCopyString);
    item(Paste, kPasteString, m_commands.clipboardEmpty() ? ui::MF_GRAYED : ui::MF_STRING);
    menu.AppendMenu(ui::MF_SEPARATOR);
    item(Sequential, kSequentialString);
    item(Clear, kClearString);
    menu.AppendMenu(ui::MF_SEPARATOR);
    item(Save, kSaveString);
    item(Restore, kRestoreString);
    item(DeleteSetUp, kDeleteSetUpString);
    const int chosen = menu.TrackPopupMenu(ui::TPM_RIGHTALIGN | ui::TPM_NONOTIFY | ui::TPM_RETURNCMD, x, y, this);
    // With TPM_RETURNCMD the call returns the chosen command, or 0 when the menu is dismissed. The
    // method count is passed on so that runMenuCommand() computes the same base as the menu.
    if (chosen > 0)
        runMenuCommand(row, static_cast<unsigned>(chosen), n);
}

void SampleList::runMenuCommand(int row, unsigned command, std::size_t methodCount) {
    const unsigned base = kFirstMethodCommand + static_cast<unsigned>(methodCount);
    if (command < base) {
        for (int selected : selectedRows()) {
            // True means the new action cannot run yet, so its row is scrolled into view and its
            // configuration opens at once, row by row.
            if (m_commands.setSampleMethod(command - kFirstMethodCommand, selected)) {
                EnsureVisible(selected, false);
                configureMarked(selected);
            }
        }
        refreshSamples();
        return;
    }
    switch (command - base) {
    case Configure:
        configureRows([this] {
            for (int selected : selectedRows())
                configureMarked(selected);
        });
        break;
    case Comment:
        editComment(row);
        break;
    case Delete:
        selectRow(m_commands.deleteRows(selectedRows()));
        break;
    case Insert:
        selectRow(m_commands.insertAt(selectedRows()));
        break;
    case Copy:
        m_commands.copy(selectedRows());
        break;
    case Paste:
        m_commands.paste(selectedRows());
        break;
    case Sequential:
        assignSequentialIDs();
        break;
    case Clear:
        // Clearing goes to the IClearTrays object rather than to this list's own clearTray();
        // without such an object the command does nothing.
        if (m_clearTrays)
            m_clearTrays->clearTrays();
        break;
    case Save:
    case Restore:
    case DeleteSetUp:
        // Save, Restore and DeleteSetUp follow one another in MenuOffset, so the subtraction gives
        // 0, 1 and 2. The order must agree with the modes of SampleArchiveDlg, which
        // archiveCommand() compares with.
        archiveCommand(static_cast<int>(command - base - Save));
        break;
    default:
        break;
    }
    refreshSamples();
}

void SampleList::configureRow(int row) {
    const auto action = m_commands.action(row);
    // An empty position has no test to configure, so selecting such rows along with others opens
    // no dialog for them.
    if (!action || !m_instrument || isNullAction(action.get()))
        return;
    SampleConfigDlg dialog(*m_instrument, m_trayIndex, this, action);
    dialog.DoModal();
}

void SampleList::configureMarked(int row) {
    const auto mark = [this, row](bool on) {
        const ui::UINT_PTR data = GetItemData(row);
        // Only the mark's bit changes; anything else kept in the item data survives.
        SetItemData(row, on ? data | kConfiguringMark : data & ~kConfiguringMark);
        showRowImage(row, m_commands.action(row).get());
        // Repaints now, because the dialog that follows blocks this function until it is closed.
        UpdateWindow();
    };
    mark(true);
    try {
        configureRow(row);
    } catch (...) {
        // The mark is taken off before the exception travels on; otherwise the row would go on
        // showing the configuring image.
        mark(false);
        throw;
    }
    mark(false);
}

void SampleList::editComment(int row) {
    const auto action = m_commands.action(row);
    auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(action.get());
    // The cast of a null action is null as well, so this also covers a row without an action.
    if (!configurable)
        return;
    if (const auto comment = configurable->getConfigParameter(L"Sample Comment", m_trayIndex)) {
        SampleCommentDlg dialog(comment, this);
        dialog.DoModal();
    }
}

void SampleList::assignSequentialIDs() {
    std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    // A single selected row stands for itself and all rows below it: row 3 of a list of 10 becomes
    // rows 3 to 9, and the dialog is told 7. The added rows are also selected on screen.
    if (rows.size() == 1) {
        for (int row = rows.front() + 1; row < GetItemCount(); ++row) {
            SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
            rows.push_back(row);
        }
    }
    SequentialIDsDlg dialog(static_cast<unsigned short>(rows.size()));
    if (dialog.DoModal() != ui::IDOK)
        return;
    const long wanted = std::wcstol(dialog.GetNumberOfSamples().c_str(), nullptr, 10);
    std::vector<std::wstring> ids;
    // Makes no more identifiers than there are rows. If fewer are wanted, 5 for 8 rows say,
    // assignIDs() stops after the fifth and the last three rows keep theirs. The last one wanted
    // is announced to GetNextID().
    for (long n = 1; n <= wanted && n <= static_cast<long>(rows.size()); ++n)
        ids.push_back(dialog.GetPrefix() + dialog.GetNextID(n == wanted) + dialog.GetSuffix());
    m_commands.assignIDs(rows, ids);
}

void SampleList::archiveCommand(int mode) {
    // Declared before the dialog, which receives it and leaves the chosen name in it. An empty
    // name after OK ends the command.
    std::wstring name;
    SampleArchiveDlg dialog(name, m_commands.setUpFilter(L""), mode, this);
    if (dialog.DoModal() != ui::IDOK || name.empty())
        return;
    ui::CWaitCursor wait;
    if (mode == SampleArchiveDlg::Save)
        m_commands.saveSetUp(name);
    else if (mode == SampleArchiveDlg::Restore)
        m_commands.restoreSetUp(name);
    else
        m_commands.deleteSetUp(name);
}

void SampleList::postFromContext(ui::UINT message, const std::wstring& context) {
    unsigned tray = 0;
    unsigned position = 0;
    parseContext(context, tray, position);
    // Posting returns at once, and the rows are refreshed later when the list handles the message.
    // A context without a comma is posted as tray 255.
    PostMessage(message, tray, position);
}

void SampleList::onActionBegin(const std::wstring& context) { postFromContext(kActionBegun, context); }

void SampleList::onActionFinish(const std::wstring& context) { postFromContext(kActionFinished, context); }

void SampleList::onThreadFinish() { PostMessage(kThreadFinished, 0, 0); }

} // namespace KV_COMMONGUI
