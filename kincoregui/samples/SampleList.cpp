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
#include "platform/system/Format.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"

#include <QCursor>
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
    onMessage(kActionBegun, [this](ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        if (wParam == m_trayIndex) {
            if (m_statusBar && m_statusBar->IsWindow())
                m_statusBar->SetPaneText(m_pagePosition + 1, std::to_wstring(lParam + 1));
            refreshSamples();
        }
        return 0;
    });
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
    {
        TrayUiScope resources;
        const std::vector<QIcon> images = ui::loadImageList(kImagesBitmap, 16);
        std::copy_n(images.begin(), std::min(images.size(), m_images.size()), m_images.begin());
        for (int column = 0; column < 2; ++column) {
            if (InsertColumn(column, trayUiString(kHeadingStrings + column), ui::LVCFMT_LEFT, 180, column) < 0)
                return false;
        }
    }
    refreshSamples();
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    return true;
}

void SampleList::OnAttach() {
    ListControl::OnAttach();
    if (auto* tree = qobject_cast<QTreeWidget*>(widget())) {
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
    const QPoint inside = tree->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    showActionMenu(hitRow(inside.x(), inside.y()), screen.x, screen.y);
}

void SampleList::OnDetach() {
    delete m_clickFilter;
    m_clickFilter = nullptr;
    ListControl::OnDetach();
}

int SampleList::hitRow(int x, int y) const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return -1;
    QTreeWidgetItem* item = tree->itemAt(QPoint(x, y));
    if (!item)
        item = tree->itemAt(QPoint(2, y));
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

bool SampleList::clickAllowed(int row) {
    const auto action = row >= 0 && row < m_commands.traySize() ? m_commands.action(row) : nullptr;
    if (action && !action->disabled() && !IsEditingLabel())
        return true;
    ui::MessageBeep(ui::MB_ICONERROR);
    return false;
}

void SampleList::OnKillFocus(ui::CWnd* next) {
    for (int row = GetNextItem(-1, ui::LVNI_FOCUSED); row >= 0; row = GetNextItem(row, ui::LVNI_FOCUSED)) {
        m_focusRow = row;
        if (!m_configuring)
            SetItemState(row, 0, ui::LVIS_FOCUSED);
    }
    m_focusAway = true;
    ListControl::OnKillFocus(next);
}

void SampleList::OnSetFocus(ui::CWnd* previous) {
    m_focusAway = false;
    restoreFocusRow();
    ListControl::OnSetFocus(previous);
}

void SampleList::restoreFocusRow() {
    // A row that took the focus state meanwhile was chosen by the user: a click reaches the list
    // before the focus does when it activates the window. Giving the remembered row back then would
    // add it to the selection and make it the row F2 and F5 act on.
    if (!m_configuring && GetNextItem(-1, ui::LVNI_FOCUSED) < 0 && m_focusRow < GetItemCount())
        SetItemState(m_focusRow, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

void SampleList::OnDestroy() {
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        m_monitorIndex = -1;
    }
    ListControl::OnDestroy();
}

std::wstring SampleList::actionText(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const {
    const ORVANTA_CMN::ActionStatus status = action->status();
    if (status >= 0) {
        if (auto* access = dynamic_cast<KV_COMMON::IKinematicSampleAccess*>(action.get())) {
            if (!m_tray->paused() || status == ORVANTA_CMN::ActionCompleted) {
                if (const auto sample = access->getKVSampleInfo())
                    return sample->resultStr(L"%#8.4g");
            }
        }
    }
    return action->description().displayName;
}

std::wstring SampleList::rowText(int row, const ORVANTA_CMN::IAction* action) const {
    const std::wstring number = platform::format::formatW(std::locale::classic(), row < 9 ? L"  (%d)  " : L"(%2d)  ", row + 1);
    return number + (action ? action->getID() : std::wstring());
}

void SampleList::refreshSamples() {
    if (!IsWindow() || !m_instrument)
        return;
    unsigned trays = 0;
    for (std::uint8_t bath = 0; bath < m_instrument->numBaths(); ++bath)
        trays += m_instrument->numTubesInBath(bath);
    if (m_trayIndex >= trays)
        return;
    const int size = m_instrument->traySize(m_trayIndex);
    if (GetItemCount() != size) {
        DeleteAllItems();
        for (int row = 0; row < size; ++row)
            InsertItem(row, L"");
        m_focusRow = 0;
    }
    for (int row = 0; row < size; ++row) {
        const auto action = m_tray ? m_commands.action(row) : nullptr;
        const std::wstring first = rowText(row, action.get());
        const std::wstring second = action ? actionText(action) : std::wstring();
        if (GetItemText(row, 0) != first)
            SetItemText(row, 0, first);
        if (GetItemText(row, 1) != second)
            SetItemText(row, 1, second);
        if (auto* tree = qobject_cast<QTreeWidget*>(widget())) {
            // The running test in red, tests that may not be edited greyed.
            const bool running = action && action->status() == ORVANTA_CMN::ActionRunning;
            const bool disabled = action && action->disabled();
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
    const RowImage image = (GetItemData(row) & kConfiguringMark) ? ConfiguringImage
                           : action && action->mustConfigure()   ? MustConfigureImage
                                                                 : NoImage;
    if (rowImage(row) == image && !item->icon(0).isNull())
        return;
    item->setData(0, Qt::UserRole + 1, int(image));
    item->setIcon(0, m_images[std::size_t(image)]);
}

void SampleList::clearTray() {
    if (!m_tray)
        return;
    for (int position = 0; position < m_tray->getTraySize(); ++position) {
        if (m_tray->modifiablePosition(static_cast<std::uint8_t>(position)))
            m_tray->removeAction(static_cast<std::uint8_t>(position), false);
    }
    refreshSamples();
}

void SampleList::setSampleID(int row, const std::wstring& text) {
    m_commands.setSampleID(row, text);
    refreshSamples();
}

std::vector<int> SampleList::selectedRows() const {
    std::vector<int> rows;
    for (int row = GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, ui::LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

void SampleList::select(int row) {
    for (int i = 0; i < GetItemCount(); ++i)
        SetItemState(i, i == row ? ui::LVIS_SELECTED | ui::LVIS_FOCUSED : 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    if (row >= 0 && row < GetItemCount()) {
        m_focusRow = row;
        EnsureVisible(row, false);
    }
    Invalidate();
}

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
    // An editor that closes while the window is inactive (a slow desktop giving the focus back late)
    // would leave the window's focus to no widget, and the keys typed on to the frame: the list keeps
    // it, as it does in an active window.
    if (auto* tree = qobject_cast<QTreeWidget*>(widget())) {
        QWidget* top = tree->window();
        if (!top->isActiveWindow() && top->focusWidget() && tree->isAncestorOf(top->focusWidget()))
            tree->setFocus();
    }
    select(row);
    if (row >= 0 && text)
        setSampleID(row, *text);
    if (m_editDirection != 0)
        m_nextEdit = std::clamp(row + m_editDirection, 0, std::max(GetItemCount() - 1, 0));
}

bool SampleList::PreTranslateMessage(ui::MSG& msg) {
    if (IsEditingLabel()) {
        // The editor's keys: Tab and Down store the text and edit the next row, Up the previous one;
        // Delete and Insert act neither on the text nor on the list.
        if (msg.message == ui::WM_RBUTTONDOWN)
            return true;
        if (msg.message == ui::WM_KEYDOWN) {
            const auto key = static_cast<ui::UINT>(msg.wParam);
            if (key == ui::VK_TAB || key == ui::VK_DOWN || key == ui::VK_UP) {
                m_editDirection = key == ui::VK_UP ? -1 : 1;
                m_nextEdit = -1;
                EndEditLabelNow(false);
                m_editDirection = 0;
                // The next row's editor opens before the next key is read: what is typed on goes into it.
                if (m_nextEdit >= 0 && m_nextEdit < GetItemCount() && !IsEditingLabel()) {
                    select(m_nextEdit);
                    if (currentRow() == m_nextEdit)
                        editIdentifier(m_nextEdit);
                }
                return true;
            }
            if (key == ui::VK_DELETE || key == ui::VK_INSERT)
                return true;
        }
        return ListControl::PreTranslateMessage(msg);
    }
    // Keys typed on after a menu or the editor closed can come before the window is active again
    // (a slow desktop hands the focus back late): they act from the remembered row, as once the focus
    // is back, not from no row at all.
    if (m_focusAway && msg.message == ui::WM_KEYDOWN)
        restoreFocusRow();
    if (msg.message != ui::WM_KEYDOWN || ui::GetKeyState(ui::VK_SHIFT) < 0 || ui::GetKeyState(ui::VK_MENU) < 0)
        return ListControl::PreTranslateMessage(msg);
    const bool control = ui::GetKeyState(ui::VK_CONTROL) < 0;
    const auto key = static_cast<ui::UINT>(msg.wParam);
    if (control && key == 'C') {
        m_commands.copy(selectedRows());
    } else if (control && key == 'V') {
        m_commands.paste(selectedRows());
        refreshSamples();
    } else if (!control && key == ui::VK_INSERT) {
        select(m_commands.insertAt(selectedRows()));
        refreshSamples();
    } else if (!control && key == ui::VK_DELETE) {
        select(m_commands.deleteRows(selectedRows()));
        refreshSamples();
    } else if (!control && key == ui::VK_F2) {
        if (const int row = currentRow(); row >= 0)
            editIdentifier(row);
    } else if (!control && key == kKeyF5) {
        if (const int row = currentRow(); row >= 0) {
            EnsureVisible(row, false);
            ui::CPoint at;
            GetItemPosition(row, &at);
            ClientToScreen(&at);
            showActionMenu(row, at.x, at.y);
        }
    } else {
        return ListControl::PreTranslateMessage(msg);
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
    if (!(GetItemState(row, ui::LVIS_SELECTED) & ui::LVIS_SELECTED))
        select(row);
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
    if (chosen > 0)
        runMenuCommand(row, static_cast<unsigned>(chosen), n);
}

void SampleList::runMenuCommand(int row, unsigned command, std::size_t methodCount) {
    const unsigned base = kFirstMethodCommand + static_cast<unsigned>(methodCount);
    if (command < base) {
        for (int selected : selectedRows()) {
            if (m_commands.setSampleMethod(command - kFirstMethodCommand, selected)) {
                EnsureVisible(selected, false);
                configureMarked(selected);
            }
        }
        refreshSamples();
        return;
    }
    switch (command - base) {
    case Configure: {
        struct Walk {
            bool& flag;
            explicit Walk(bool& f) : flag(f) { flag = true; }
            ~Walk() { flag = false; }
        };
        {
            Walk walk(m_configuring);
            for (int selected : selectedRows())
                configureMarked(selected);
        }
        if (m_focusRow < GetItemCount())
            SetItemState(m_focusRow, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        break;
    }
    case Comment:
        editComment(row);
        break;
    case Delete:
        select(m_commands.deleteRows(selectedRows()));
        break;
    case Insert:
        select(m_commands.insertAt(selectedRows()));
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
        if (m_clearTrays)
            m_clearTrays->clearTrays();
        break;
    case Save:
    case Restore:
    case DeleteSetUp:
        archiveCommand(static_cast<int>(command - base - Save));
        break;
    default:
        break;
    }
    refreshSamples();
}

void SampleList::configureRow(int row) {
    const auto action = m_commands.action(row);
    if (!action || !m_instrument || isNullAction(action.get()))
        return;
    SampleConfigDlg dialog(*m_instrument, m_trayIndex, this, action);
    dialog.DoModal();
}

void SampleList::configureMarked(int row) {
    const auto mark = [this, row](bool on) {
        const ui::UINT_PTR data = GetItemData(row);
        SetItemData(row, on ? data | kConfiguringMark : data & ~kConfiguringMark);
        showRowImage(row, m_commands.action(row).get());
        UpdateWindow();
    };
    mark(true);
    try {
        configureRow(row);
    } catch (...) {
        mark(false);
        throw;
    }
    mark(false);
}

void SampleList::editComment(int row) {
    const auto action = m_commands.action(row);
    auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(action.get());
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
    for (long n = 1; n <= wanted && n <= static_cast<long>(rows.size()); ++n)
        ids.push_back(dialog.GetPrefix() + dialog.GetNextID(n == wanted) + dialog.GetSuffix());
    m_commands.assignIDs(rows, ids);
}

void SampleList::archiveCommand(int mode) {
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
    PostMessage(message, tray, position);
}

void SampleList::onActionBegin(const std::wstring& context) { postFromContext(kActionBegun, context); }

void SampleList::onActionFinish(const std::wstring& context) { postFromContext(kActionFinished, context); }

void SampleList::onThreadFinish() { PostMessage(kThreadFinished, 0, 0); }

} // namespace KV_COMMONGUI
