/*
 * Keeps a group's trays in one table whose equal blocks each point to the instrument that serves
 * them, and turns a group-wide tray number into an instrument and that instrument's own tray
 * number. The availability tests, the pickers' actions and the aborts find their instruments
 * through that lookup, which takes the group lock briefly and releases it before the instrument is
 * called. Initialize must size the table before AddInstrument fills it, and CleanUp aborts the
 * running trays before emptying it. The window is built from views and a bar supplied by the
 * derived class, and is tracked through a weak lifetime token because it can go away on its own.
 */
#include "appcore/instruments/HVXViscometerGroup.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/dialogs/AbortTrayPicker.h"
#include "appcore/dialogs/PauseTrayPicker.h"
#include "appcore/dialogs/ResumeTrayPicker.h"
#include "appcore/dialogs/RunTrayPicker.h"
#include "appcore/dialogs/WashTrayPicker.h"
#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/InvalidException.h"

namespace ui = platform::ui;

namespace APPCORE {

namespace {

// The group window's icon and accelerator table in the core's resources.
constexpr ui::UINT kGroupFrameResource = 129;
// Follows the main view's pane id, so that the two views of one frame never share an id.
constexpr int kSecondPaneId = ui::AFX_IDW_PANE_FIRST + 1;
// AddInstrument places an instrument by position only within the first four positions.
constexpr int kMaxPlacedPosition = 4;

} // namespace

// The tray table stays empty here: its size comes from virtual methods, and a constructor would
// not reach a derived class's override of them. Initialize does the sizing.
HVXViscometerGroup::HVXViscometerGroup(std::wstring port, int maxViscometerCount, int traysPerInstrument)
    : m_port(std::move(port)), m_maxViscometerCount(maxViscometerCount),
      m_traysPerInstrument(traysPerInstrument) {}

// The callback set by AbortTraysWithWindow captures this group, so it has to be taken out of a
// surviving frame before the group's memory goes.
HVXViscometerGroup::~HVXViscometerGroup() {
    // A window that outlives its group has nothing of it to abort when it goes.
    if (auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(liveFrame()))
        frame->setWhenGoing(nullptr);
    // The table only refers to the instruments; the instrument list deletes them.
    m_trayTable.clear();
}

void HVXViscometerGroup::Initialize() {
    std::lock_guard lock(m_lock);
    // A negative product would become a huge size once cast, hence the clamp to zero. Assigning
    // also drops whatever placements an earlier call had left.
    m_trayTable.assign(static_cast<std::size_t>(std::max(0, getMaxTrayCount())), nullptr);
}

// With 2 trays per instrument and a table of 6, position 2 gives first = 2 and fills entries 2 and
// 3. If entry 2 is already taken, the scan tries 0, 2 and 4 and uses the first free one.
void HVXViscometerGroup::AddInstrument(ViscometerInstrument* instrument, int position) {
    if (!instrument)
        return;
    std::lock_guard lock(m_lock);
    const std::size_t k = static_cast<std::size_t>(std::max(0, m_traysPerInstrument));
    auto place = [&](std::size_t first) {
        for (std::size_t i = first; i < first + k && i < m_trayTable.size(); ++i)
            m_trayTable[i] = instrument;
    };
    bool placed = false;
    if (position >= 1 && position <= kMaxPlacedPosition && k > 0) {
        const std::size_t first = k * static_cast<std::size_t>(position - 1);
        // Looking at the first entry is enough, since blocks start at multiples of k and are
        // filled as a whole.
        if (first < m_trayTable.size() && !m_trayTable[first]) {
            place(first);
            placed = true;
        }
    }
    // The test of k also keeps the loop finite, as a step of zero would never advance.
    for (std::size_t first = 0; !placed && k > 0 && first < m_trayTable.size(); first += k) {
        if (!m_trayTable[first]) {
            place(first);
            placed = true;
        }
    }
    // Done whether or not a block was found, so the list owns and counts instruments that no tray
    // leads to.
    m_instruments.Add(instrument);
}

void HVXViscometerGroup::CleanUp() {
    // Must come before the clear: the aborts find their instruments through the table.
    abortRunningTrays();
    std::lock_guard lock(m_lock);
    m_trayTable.clear();
}

void HVXViscometerGroup::AbortTraysWithWindow() {
    if (auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(liveFrame()))
        frame->setWhenGoing([this] { abortRunningTrays(); });
}

void HVXViscometerGroup::abortRunningTrays() {
    // An abort joins the workers of the tray's actions: no group lock is held meanwhile, since an
    // instrument may call back into the group from its threads.
    const int trays = getMaxTrayCount();
    for (int tray = 0; tray < trays; ++tray) {
        ViscometerInstrument* instrument = nullptr;
        int ownTray = 0;
        if (instrumentTray(tray, instrument, ownTray) && trayRunUnderWay(*instrument, ownTray))
            instrument->abortTray(ownTray);
    }
}

// The raw pointer alone cannot show that the frame has been deleted; the expired token does, and
// the pointer is then dropped instead of being handed out dangling.
CChildFrame* HVXViscometerGroup::liveFrame() {
    std::lock_guard lock(m_lock);
    if (m_frame && m_frameLifetime.expired())
        m_frame = nullptr;
    return m_frame;
}

CChildFrame* HVXViscometerGroup::getFrame() {
    return liveFrame();
}

std::wstring HVXViscometerGroup::getPort() {
    return m_port;
}

int HVXViscometerGroup::getMaxViscometerCount() {
    return m_maxViscometerCount;
}

int HVXViscometerGroup::getMaxTrayCount() {
    return m_traysPerInstrument * getMaxViscometerCount();
}

int HVXViscometerGroup::getViscometerCount() {
    std::lock_guard lock(m_lock);
    return m_instruments.GetSize();
}

// An empty entry within the table is returned as null; only a number outside the table throws.
ViscometerInstrument* HVXViscometerGroup::getInstrumentForTray(int tray) {
    std::lock_guard lock(m_lock);
    if (tray < 0 || static_cast<std::size_t>(tray) >= m_trayTable.size())
        throw InvalidException();
    return m_trayTable[static_cast<std::size_t>(tray)];
}

// Looks at the first tray of the position's block: with 2 trays per instrument, position 3 reads
// entry 6. A position outside the table throws InvalidException, one with no instrument
// ActionException.
ViscometerInstrument* HVXViscometerGroup::getViscometerInstrument(int position) {
    ViscometerInstrument* instrument = nullptr;
    {
        std::lock_guard lock(m_lock);
        // Widened before multiplying, so that a large position cannot overflow int and pass the
        // range test.
        const long long entry = static_cast<long long>(position) * m_traysPerInstrument;
        if (position < 0 || entry < 0 || entry >= static_cast<long long>(m_trayTable.size()))
            throw InvalidException();
        instrument = m_trayTable[static_cast<std::size_t>(entry)];
    }
    if (!instrument)
        throw ActionException();
    return instrument;
}

bool HVXViscometerGroup::instrumentTray(int tray, ViscometerInstrument*& instrument, int& ownTray) {
    try {
        instrument = getInstrumentForTray(tray);
    } catch (const InvalidException&) {
        instrument = nullptr; // a table emptied by CleanUp, or never sized
    }
    if (!instrument)
        return false;
    const int count = instrument->getTrayCount();
    if (count <= 0)
        return false; // an instrument without trays cannot take a tray operation
    // With 2 trays per instrument and an instrument reporting 2, group tray 5 becomes its own tray
    // 1.
    ownTray = tray % count;
    return true;
}

// Stops at the first tray that passes. The test runs with no group lock held by this loop.
template <class Test> bool HVXViscometerGroup::anyTray(Test test) {
    const int trays = getMaxTrayCount();
    for (int tray = 0; tray < trays; ++tray) {
        ViscometerInstrument* instrument = nullptr;
        int ownTray = 0;
        if (instrumentTray(tray, instrument, ownTray) && test(*instrument, ownTray))
            return true;
    }
    return false;
}

bool HVXViscometerGroup::trayAvailableToAbort() {
    return anyTray([](ViscometerInstrument& i, int t) { return i.trayAvailableToAbort(t); });
}

bool HVXViscometerGroup::trayAvailableToPause() {
    return anyTray([](ViscometerInstrument& i, int t) { return i.trayAvailableToPause(t); });
}

bool HVXViscometerGroup::trayAvailableToResume() {
    return anyTray([](ViscometerInstrument& i, int t) { return i.trayAvailableToResume(t); });
}

bool HVXViscometerGroup::trayAvailableToRun() {
    return anyTray([](ViscometerInstrument& i, int t) { return i.trayAvailableToRun(t); });
}

bool HVXViscometerGroup::runPicker(TrayPicker& picker) {
    // Has to stay alive until DoModal returns, since the dialog is created inside that call.
    CoreResourceScope resources;
    return picker.DoModal() == ui::IDOK;
}

// Instruments are looked up after the dialog has closed, so a chosen tray whose entry is empty by
// then is skipped.
template <class Act> void HVXViscometerGroup::actOnPickedTrays(TrayPicker& picker, Act act) {
    if (!runPicker(picker))
        return;
    for (int tray = 0; tray < picker.trayCount(); ++tray) {
        ViscometerInstrument* instrument = nullptr;
        int ownTray = 0;
        if (picker.selected(tray) && instrumentTray(tray, instrument, ownTray))
            act(*instrument, tray, ownTray);
    }
}

// Run, wash and abort take the group-wide tray number, pause and resume the instrument's own.
void HVXViscometerGroup::executeTrays(TrayWatcher* watcher) {
    RunTrayPicker picker(this, getMaxTrayCount());
    actOnPickedTrays(picker, [watcher](ViscometerInstrument& instrument, int tray, int ownTray) {
        // A refusal skips this tray only; the remaining chosen trays are still asked about and
        // run.
        if (confirmRunOnUnwashedTube(instrument, ownTray))
            instrument.executeTray(tray, watcher);
    });
}

void HVXViscometerGroup::washTrays(TrayWatcher* watcher) {
    WashTrayPicker picker(this, getMaxTrayCount());
    actOnPickedTrays(picker, [watcher](ViscometerInstrument& instrument, int tray, int) {
        instrument.washTray(tray, watcher);
    });
}

void HVXViscometerGroup::abortTrays() {
    AbortTrayPicker picker(this, getMaxTrayCount());
    actOnPickedTrays(picker,
                     [](ViscometerInstrument& instrument, int tray, int) { instrument.abortTray(tray); });
}

void HVXViscometerGroup::pauseTrays() {
    PauseTrayPicker picker(this, getMaxTrayCount());
    actOnPickedTrays(picker, [&picker](ViscometerInstrument& instrument, int tray, int ownTray) {
        // The picker's choice is indexed by the group-wide number, while the instrument is given
        // its own.
        instrument.pauseTray(ownTray, picker.now(tray));
    });
}

void HVXViscometerGroup::resumeTrays() {
    ResumeTrayPicker picker(this, getMaxTrayCount());
    actOnPickedTrays(
        picker, [](ViscometerInstrument& instrument, int, int ownTray) { instrument.resumeTray(ownTray); });
}

// The window is made and closed without the group's lock: its views take locks of their own (the
// instrument manager's monitor list, a status bar's) and, holding them, ask the group for its
// instruments. Only the GUI thread makes or closes the group's window.
bool HVXViscometerGroup::hide() {
    CChildFrame* frame = liveFrame();
    // A refusal leaves the frame and its token recorded, so the group still knows its open window.
    if (frame && frame->IsWindow() && !frame->requestClose())
        return false;
    // Closed (and, with auto delete, gone), or gone already.
    std::lock_guard lock(m_lock);
    m_frame = nullptr;
    m_frameLifetime.reset();
    return true;
}

// False covers both a newly built window and a failure to build one; getFrame tells them apart.
bool HVXViscometerGroup::view(int groupIndex, bool) {
    if (CChildFrame* frame = liveFrame()) {
        frame->ActivateFrame();
        return true;
    }
    // Group windows are MDI children: without an MDI main window there is nowhere to put one.
    ui::CWnd* mainWindow = ui::AfxGetMainWnd();
    auto* mdiFrame = dynamic_cast<ui::CMDIFrameWnd*>(mainWindow);
    if (!mdiFrame || !mdiFrame->mdiArea())
        return false;

    auto* frame = new CMultiViewWatcherFrame(groupIndex, 0, true);
    {
        CoreResourceScope resources;
        // A frame whose creation fails deletes itself.
        if (!frame->LoadFrame(kGroupFrameResource, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, mainWindow))
            return false;
    }
    {
        std::lock_guard lock(m_lock);
        // Recorded before the views and the bar are made, so that code running during their
        // creation already finds the frame through getFrame.
        m_frame = frame;
        m_frameLifetime = frame->lifetime();
    }

    // The frame takes over a view only at addView, so one that fails to be created is deleted
    // here. The null result then reaches createStatusBar and setActiveView when it was the main
    // view.
    auto createView = [frame](ui::CView* view, int paneId) -> ui::CView* {
        if (!view)
            return nullptr;
        if (!view->Create(frame, paneId, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER, ui::CRect())) {
            delete view;
            return nullptr;
        }
        frame->addView(view);
        return view;
    };
    ui::CView* mainView = createView(createMainView(), ui::AFX_IDW_PANE_FIRST);
    createView(createSecondView(), kSecondPaneId);

    if (ui::CControlBar* bar = createStatusBar(frame, mainView)) {
        bar->EnableDocking(ui::CBRS_ALIGN_TOP | ui::CBRS_ALIGN_BOTTOM);
        frame->EnableDocking(ui::CBRS_ALIGN_TOP | ui::CBRS_ALIGN_BOTTOM);
        // The bar is docked while hidden and shown only once it is in place.
        frame->ShowControlBar(bar, false, false);
        frame->DockControlBar(bar);
        frame->ShowControlBar(bar, true, false);
        frame->setTrayStatusBar(bar);
    }

    frame->setActiveView(mainView);
    // Comes after the panes and the bar are attached, so that the layout takes them all into
    // account.
    frame->RecalcLayout();
    frame->ActivateFrame();
    return false;
}

} // namespace APPCORE
