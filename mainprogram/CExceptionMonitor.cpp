#include "mainprogram/CExceptionMonitor.h"

#include "appcore/database/ErrorArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "forwarders/EntryPointForwarders.h"
#include "mainprogram/CExceptionFrm.h"
#include "mainprogram/CExceptionView.h"
#include "mainprogram/MonitorButton.h"
#include "mainprogram/ResourceHandles.h"
#include "platform/system/Format.h"
#include "platform/ui/CCmdUI.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceLoader.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <QMdiArea>
#include <QWidget>

#include <algorithm>
#include <locale>
#include <utility>

namespace ui = platform::ui;

namespace {

// Space between the buttons and around them, in pixels.
constexpr int kButtonGap = 2;
constexpr int kButtonTop = 1;
// Between an error window and the bar.
constexpr int kErrorWindowGap = 4;

std::wstring instrumentCaption(ViscometerInstrument& instrument, const std::wstring& format) {
    const std::wstring display = instrument.getDisplayName();
    const std::wstring name = instrument.getName();
    if (name.empty())
        return display;
    return platform::format::formatW(std::locale::classic(), format, display, name);
}

} // namespace

CExceptionMonitor::CExceptionMonitor() {
    onMessage(kRecordMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        receiveRecords();
        return 0;
    });
    onCommandRange(kFirstButtonCommand, kLastButtonCommand,
                   [this](ui::UINT id) { openErrorWindow(int(id - kFirstButtonCommand)); });
    onUpdateCommandRange(kFirstButtonCommand, kLastButtonCommand, [this](ui::CCmdUI& cmd) {
        cmd.Enable(int(cmd.m_nID - kFirstButtonCommand) < buttonCount());
    });
    // Last: from here on reporters may call in, from any thread.
    m_monitorIndex = GetInstrumentManager()->addMonitor(this);
}

CExceptionMonitor::~CExceptionMonitor() {
    // First, so that no reporter is inside onError while the rest goes.
    try {
        GetInstrumentManager()->removeMonitor(m_monitorIndex);
    } catch (const InvalidException&) {
    }
    m_handle = nullptr;
    m_buttons.clear();
    std::deque<std::unique_ptr<ExceptionInfo>> pending;
    {
        std::lock_guard lock(m_lock);
        pending.swap(m_pending);
    }
    // Records that arrived while the program was ending were never shown: those meant for the
    // Errors table are still stored.
    for (const auto& record : pending)
        storeIfArchived(*record);
}

void CExceptionMonitor::storeIfArchived(ExceptionInfo& record) {
    if (!record.archived)
        return;
    try {
        GetErrorArchive()->storeError(&record); // the archive keeps a copy of its own
    } catch (const InvalidException&) {
        // Without the core there is no database.
    }
}

bool CExceptionMonitor::Create(ui::CMDIFrameWnd* frame) {
    m_frame = frame;
    PushResourceHandle();
    const bool created = CDialogBar::Create(frame, kBarTemplate, ui::WS_CHILD | ui::WS_VISIBLE | ui::CBRS_BOTTOM, kBarId);
    PopResourceHandle();
    if (!created) {
        m_frame = nullptr;
        return false;
    }
    widget()->setFocusPolicy(Qt::TabFocus);
    m_handle = GetSafeHwnd();
    ShowWindow(ui::SW_SHOWNA);
    layoutButtons();
    return true;
}

MonitorButton* CExceptionMonitor::button(int index) const {
    return index >= 0 && index < buttonCount() ? m_buttons[std::size_t(index)].get() : nullptr;
}

int CExceptionMonitor::buttonHeight() {
    const ui::DWORD units = ui::GetDialogBaseUnits();
    return kButtonHeightUnits * int(ui::HIWORD(units)) / 8;
}

void CExceptionMonitor::onError(ExceptionInfo* record) {
    if (!record)
        return;
    auto copy = std::make_unique<ExceptionInfo>(*record);
    const ExceptionInfo* posted = copy.get();
    {
        std::lock_guard lock(m_lock);
        m_pending.push_back(std::move(copy));
    }
    const platform::messages::Window bar = m_handle.load();
    if (bar && platform::messages::postMessage(bar, kRecordMessage, 0, 0))
        return;
    // The bar is not there (yet, or any more): the record is not shown, but still stored.
    std::unique_ptr<ExceptionInfo> unposted;
    {
        std::lock_guard lock(m_lock);
        const auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                        [posted](const auto& pending) { return pending.get() == posted; });
        if (found == m_pending.end())
            return; // taken by the bar meanwhile
        unposted = std::move(*found);
        m_pending.erase(found);
    }
    storeIfArchived(*unposted);
}

void CExceptionMonitor::receiveRecords() {
    for (;;) {
        std::unique_ptr<ExceptionInfo> record;
        {
            std::lock_guard lock(m_lock);
            if (m_pending.empty())
                return;
            record = std::move(m_pending.front());
            m_pending.pop_front();
        }
        receive(std::move(record));
    }
}

void CExceptionMonitor::receive(std::unique_ptr<ExceptionInfo> record) {
    storeIfArchived(*record); // without the core the record is still shown
    auto found = std::find_if(m_buttons.begin(), m_buttons.end(),
                              [&](const auto& button) { return button->instrument() == record->source; });
    if (found == m_buttons.end())
        return;
    // A record of no instrument that is about an instrument's result (a row that waits to be stored)
    // names that instrument: its button shows the record too.
    MonitorButton* named = record->source ? nullptr : buttonNamedBy(*record);
    ViscometerInstrument* about = named ? named->instrument() : record->source;
    // Stored as the instrument keeps the tube's name, shown as the user reads it.
    if (auto* details = dynamic_cast<TrayRunDetails*>(about))
        record->tubeID = details->shownTubeName(record->tubeID);
    if (named)
        show(*named, std::make_unique<ExceptionInfo>(*record));
    show(**found, std::move(record));
}

MonitorButton* CExceptionMonitor::buttonNamedBy(const ExceptionInfo& record) const {
    if (record.instrumentType.empty())
        return nullptr;
    MonitorButton* named = nullptr;
    for (const auto& button : m_buttons) {
        ViscometerInstrument* instrument = button->instrument();
        if (!instrument || instrument->getType() != record.instrumentType || instrument->getName() != record.instrument)
            continue;
        if (named)
            return nullptr; // two instruments of that name: which one is not known
        named = button.get();
    }
    return named;
}

void CExceptionMonitor::show(MonitorButton& button, std::unique_ptr<ExceptionInfo> record) {
    if (CExceptionView* view = button.view())
        view->addRecord(*record);
    else
        button.queueRecord(std::move(record));
    if (!button.flashing()) {
        button.setFlashing(true);
        m_newErrors = true;
    }
    if (!m_timer)
        m_timer = SetTimer(kFlashTimer, kFlashPeriodMs);
}

void CExceptionMonitor::onArrayChanged(ViscometerGroupArray*) {
    // The buttons come with their groups, unread errors or not: records that came before them (the
    // results a start still has to store) must not hold the instruments' buttons back.
    if (rebuildButtons() && m_frame)
        layoutButtons();
}

bool CExceptionMonitor::rebuildButtons() {
    PushResourceHandle();
    const std::wstring general = ui::loadResourceString(IDS_GENERAL);
    const std::wstring captionFormat = ui::loadResourceString(IDS_INSTRUMENT_CAPTION);
    PopResourceHandle();
    // Always there, so that errors of no instrument (a low disk) have somewhere to go.
    std::vector<std::pair<std::wstring, ViscometerInstrument*>> wanted{{general, nullptr}};

    // The modules are searched side by side and hand their groups over as each is done: the buttons
    // go by the groups' type and port, so that they stand in one order at every start.
    InstrumentManager* manager = GetInstrumentManager();
    std::vector<std::pair<std::wstring, ViscometerGroup*>> groups;
    for (int g = 0;; ++g) {
        try {
            ViscometerGroup* group = manager->getGroup(g);
            groups.emplace_back(group->getType() + L'\n' + group->getPort(), group);
        } catch (const InvalidException&) {
            break;
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, group] : groups) {
        for (int k = 0;; ++k) {
            ViscometerInstrument* instrument = nullptr;
            try {
                instrument = group->getViscometerInstrument(k);
            } catch (const ActionException&) {
                continue; // an empty position
            } catch (const InvalidException&) {
                break;
            }
            if (instrument)
                wanted.emplace_back(instrumentCaption(*instrument, captionFormat), instrument);
        }
    }
    // Every button that stays keeps what it holds (its unread records, its flashing, its open error
    // window), whatever else changed: an instrument tells the monitors at each result it stores.
    bool changed = false;
    std::vector<std::unique_ptr<MonitorButton>> buttons;
    for (auto& [caption, wantedInstrument] : wanted) {
        // Copied: the sanitizer build's clang lets no lambda capture a structured binding.
        const auto instrument = wantedInstrument;
        const auto kept = std::find_if(m_buttons.begin(), m_buttons.end(), [&](const auto& button) {
            return button && button->instrument() == instrument;
        });
        if (kept == m_buttons.end()) {
            buttons.push_back(std::make_unique<MonitorButton>(std::move(caption), instrument));
            changed = true;
            continue;
        }
        changed = changed || kept - m_buttons.begin() != std::ptrdiff_t(buttons.size());
        if ((*kept)->caption() != caption) {
            (*kept)->setCaption(std::move(caption));
            changed = true;
        }
        buttons.push_back(std::move(*kept));
    }
    // The button of an instrument gone keeps the errors nobody has looked at, until they are.
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        std::unique_ptr<MonitorButton>& button = m_buttons[i];
        if (!button)
            continue;
        if (!button->flashing()) {
            changed = true;
            continue;
        }
        changed = changed || i != buttons.size();
        button->forgetInstrument();
        buttons.push_back(std::move(button));
    }
    m_buttons = std::move(buttons);
    return changed;
}

void CExceptionMonitor::layoutButtons() {
    if (!m_frame || !m_frame->widget() || !widget())
        return;
    const ui::DWORD units = ui::GetDialogBaseUnits();
    const int height = buttonHeight();
    const int count = buttonCount();
    // Made first: a caption is measured in the font on its own button.
    for (int i = 0; i < count; ++i) {
        MonitorButton& button = *m_buttons[std::size_t(i)];
        const int command = int(kFirstButtonCommand) + i;
        if (!button.IsWindow())
            button.Create(L"", ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_OWNERDRAW,
                          ui::CRect(0, kButtonTop, 0, kButtonTop + height), this, command);
        else if (button.GetDlgCtrlID() != command)
            button.SetDlgCtrlID(command); // a button kept by a rebuild may stand elsewhere now
    }
    // The frame's width shared out, but never narrower than the longest caption (Russian and French
    // ones run long): the buttons that find no room in a row go on to the next, and the bar grows.
    int width = count > 0 ? (m_frame->widget()->width() - 4 * count) / count : 0;
    width = std::max(0, std::min(width, kMaxButtonWidthUnits * int(ui::LOWORD(units)) / 8));
    for (const auto& button : m_buttons)
        width = std::max(width, button->fullWidth());
    const int barWidth = widget()->width() > 0 ? widget()->width() : m_frame->widget()->width();
    width = std::max(0, std::min(width, barWidth - 2 * kButtonGap));
    const int perRow = std::max(1, (barWidth - kButtonGap) / (width + kButtonGap));
    for (int i = 0; i < count; ++i) {
        const int left = (i % perRow) * (width + kButtonGap) + kButtonGap;
        const int top = (i / perRow) * (height + kButtonGap) + kButtonTop;
        m_buttons[std::size_t(i)]->MoveWindow(left, top, width, height);
    }
    const int rows = std::max(1, (count + perRow - 1) / perRow);
    widget()->setFixedHeight(rows * height + (rows - 1) * kButtonGap + 2 * kButtonTop + 1);
}

ui::CRect CExceptionMonitor::errorWindowRect() const {
    QMdiArea* area = m_frame ? m_frame->mdiArea() : nullptr;
    if (!area)
        return {};
    // The frame's client area holds the MDI area and the bar below it.
    const int barHeight = widget() ? widget()->height() : 0;
    const int clientHeight = area->height() + barHeight;
    const int height = clientHeight / 4;
    const int top = clientHeight - height - barHeight - kErrorWindowGap;
    const int width = area->width() - kErrorWindowGap;
    return ui::CRect(0, top, width, top + height);
}

void CExceptionMonitor::openErrorWindow(int index) {
    MonitorButton* button = this->button(index);
    if (!button || !m_frame)
        return;
    if (button->flashing()) {
        button->setFlashing(false);
        button->setHighlighted(false);
        m_newErrors = false;
    }
    const ui::CRect rect = errorWindowRect();
    if (CExceptionView* view = button->view()) {
        if (ui::CFrameWnd* window = view->GetParentFrame()) {
            window->MoveWindow(rect);
            window->ActivateFrame();
        }
        return;
    }
    auto* window = new CExceptionFrm(kFirstButtonCommand + ui::UINT(index));
    window->create(m_frame, *button, rect); // deletes itself when it cannot be made
}

void CExceptionMonitor::OnTimer(ui::UINT_PTR id) {
    if (id != kFlashTimer) {
        CDialogBar::OnTimer(id);
        return;
    }
    bool flashing = false;
    for (const auto& button : m_buttons) {
        if (button->flashing()) {
            button->setHighlighted(!button->highlighted());
            flashing = true;
        }
    }
    if (flashing)
        ui::MessageBeep(ui::MB_ICONWARNING);
    else if (m_timer)
        KillTimer(std::exchange(m_timer, 0));
}

void CExceptionMonitor::OnSize(ui::UINT type, int cx, int cy) {
    CDialogBar::OnSize(type, cx, cy);
    layoutButtons();
}

void CExceptionMonitor::OnDestroy() {
    if (m_timer)
        KillTimer(std::exchange(m_timer, 0));
    m_handle = nullptr;
    CDialogBar::OnDestroy();
}
