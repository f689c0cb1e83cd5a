#include "kincoregui/maintenance/BaseMaintenanceAction.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/security/SecurityManager.h"
#include "framework/IConfigParameter.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/Format.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "viscocommon/ActionException.h"

#include <QLayout>
#include <QObject>
#include <QWidget>

#include <condition_variable>
#include <locale>
#include <system_error>
#include <thread>
#include <vector>

namespace KV_COMMONGUI {

namespace ui = platform::ui;

std::map<std::wstring, platform::messages::Window> BaseMaintenanceAction::m_instr2HWND;

struct BaseMaintenanceAction::Context {
    std::mutex lock;
    std::condition_variable changed;
    bool aborted = false;
    bool windowGone = false;
    std::wstring text;
    int trayIndex = -1;
    ActionWatcher* watcher = nullptr;
    BaseMaintenanceAction* action = nullptr;
    platform::messages::Window window = nullptr;
};

namespace {

// Destroys a window on the GUI thread (through the main window, as window creation goes).
class WindowCloser : public UserInterfaceClient {
public:
    explicit WindowCloser(platform::messages::Window window) : m_window(window) {}
    long performCreation() override {
        if (ui::CWnd* wnd = ui::CWnd::FromHandle(m_window))
            wnd->DestroyWindow();
        return 0;
    }
    long loadResources() override { return 0; }

private:
    platform::messages::Window m_window;
};

} // namespace

// The frame takes the size that gives the view what its content asks for (its minimum size when it
// has one, else its size hint), growing or shrinking, as a form view's parent is fitted to it.
void fitFrameToView(ui::CFrameWnd& frame, ui::CView& view) {
    QWidget* content = view.widget();
    QWidget* outer = frame.widget();
    if (!content || !outer)
        return;
    const QSize wanted = content->minimumSize().isEmpty() ? content->sizeHint() : content->minimumSize();
    if (!wanted.isValid())
        return;
    // The frame is not shown yet: lay it out so that the view's size is the one it will have.
    std::vector<QWidget*> chain;
    for (QWidget* w = content->parentWidget(); w; w = w == outer ? nullptr : w->parentWidget())
        chain.insert(chain.begin(), w);
    for (QWidget* w : chain)
        if (QLayout* layout = w->layout()) {
            // A layout already run (the frame's RecalcLayout) would not run again for its parent's new size.
            layout->invalidate();
            layout->activate();
        }
    // The view fills the frame's view area once shown; until then its own size is only what its
    // minimum made it (a hidden area places its view on the resize event it gets when shown).
    const QWidget* area = content->parentWidget();
    outer->resize(outer->size() + (wanted - (area ? area->size() : content->size())));
}

BaseMaintenanceAction::BaseMaintenanceAction(IInterimViscometerInstrument& instrument) : m_instrument(instrument) {
    ExecuteLoadResources(this);
    // Without a main window nothing ran; the string table can be read on any thread.
    if (m_msgRunning.empty())
        loadResources();
}

BaseMaintenanceAction::~BaseMaintenanceAction() { abort(); }

long BaseMaintenanceAction::loadResources() {
    m_msgRunning = guiString(34002);
    m_msgCouldNotStart = guiString(34003);
    return 0;
}

void BaseMaintenanceAction::lock() { m_lock.lock(); }
void BaseMaintenanceAction::unlock() { m_lock.unlock(); }

bool BaseMaintenanceAction::running() {
    std::lock_guard guard(m_lock);
    return m_context != nullptr;
}

int BaseMaintenanceAction::trayOfContext(const std::wstring& context) {
    const auto comma = context.find(L',');
    if (comma == std::wstring::npos)
        return -1;
    int tray = 0;
    try {
        tray = std::stoi(context.substr(0, comma));
    } catch (const std::exception&) {
        return -1;
    }
    const int count = m_instrument.getTrayCount();
    if (count <= 0 || tray < 0)
        return -1;
    return tray % count;
}

void BaseMaintenanceAction::throwError(const std::wstring& format, int trayIndex) {
    ExceptionInfo info;
    info.reason = platform::format::formatW(std::locale(), format, getName());
    info.level = 0;
    info.instrumentType = m_instrument.getType();
    info.instrument = m_instrument.getName();
    if (SecurityManager* security = GetSecurityManager())
        info.technician = security->getUserName();
    if (trayIndex != -1) {
        info.tray = trayIndex + 1;
        if (auto serial = m_instrument.getConfigParameter(L"Tube SN", std::uint8_t(trayIndex)))
            info.tubeID = serial->toString(L"");
    }
    throw ActionException(info);
}

void BaseMaintenanceAction::begin(ActionWatcher* watcher, std::wstring contextText) {
    std::unique_lock guard(m_lock);
    const int trayIndex = trayOfContext(contextText);
    if (m_context)
        throwError(m_msgRunning, trayIndex);
    auto context = std::make_shared<Context>();
    context->text = contextText;
    context->trayIndex = trayIndex;
    context->watcher = watcher;
    context->action = this;
    m_context = context;
    try {
        std::thread(runMaintenance, context).detach();
    } catch (const std::system_error&) {
        m_context.reset();
        throwError(m_msgCouldNotStart, trayIndex);
    }
}

void BaseMaintenanceAction::abort() {
    ActionWatcher* watcher = nullptr;
    std::wstring text;
    {
        std::lock_guard guard(m_lock);
        if (m_context) {
            std::lock_guard contextGuard(m_context->lock);
            watcher = m_context->watcher;
            text = m_context->text;
            m_context->watcher = nullptr;
            m_context->action = nullptr;
            m_context->aborted = true;
            m_context->changed.notify_all();
            m_context.reset();
        }
    }
    if (watcher)
        watcher->actionFinished(text);
}

void BaseMaintenanceAction::runMaintenance(std::shared_ptr<Context> context) {
    std::unique_lock guard(context->lock);
    if (context->watcher)
        context->watcher->actionBegun(context->text);
    if (BaseMaintenanceAction* action = context->action) {
        // abort waits for the context's lock, so the action lives until the window is made.
        {
            std::lock_guard creating(action->m_creatingLock);
            action->m_creating = context;
        }
        ExecutePerformCreation(action);
        std::lock_guard creating(action->m_creatingLock);
        action->m_creating.reset();
    }
    // The window is watched through its destruction, never through the frame object.
    if (context->window)
        context->changed.wait(guard, [&] { return context->aborted || context->windowGone; });

    if (context->aborted) {
        const auto window = context->window;
        guard.unlock();
        if (window && !context->windowGone) {
            WindowCloser closer(window);
            ExecutePerformCreation(&closer);
        }
        return;
    }

    // A normal end: detach from the action, then report; abort (the action's lock first) may be
    // under way, so take the action's lock only by trying, letting go of the context between tries.
    ActionWatcher* watcher = nullptr;
    for (;;) {
        BaseMaintenanceAction* action = context->action;
        if (!action)
            return; // abort came first and reported
        if (action->m_lock.try_lock()) {
            if (action->m_context == context)
                action->m_context.reset();
            watcher = context->watcher;
            context->watcher = nullptr;
            context->action = nullptr;
            action->m_lock.unlock();
            break;
        }
        guard.unlock();
        std::this_thread::yield();
        guard.lock();
    }
    const std::wstring text = context->text;
    guard.unlock();
    if (watcher)
        watcher->actionFinished(text);
}

std::wstring BaseMaintenanceAction::windowKey() { return m_instrument.getDisplayName() + getName(); }

bool BaseMaintenanceAction::OpenExistingServiceWnd() {
    const platform::messages::Window window = m_instr2HWND[windowKey()];
    if (!window || !platform::messages::isWindow(window))
        return false;
    ui::CWnd* frame = ui::CWnd::FromHandle(window);
    if (!frame)
        return false;
    frame->BringWindowToTop();
    if (frame->IsIconic())
        frame->ShowWindow(ui::SW_RESTORE);
    if (auto* child = dynamic_cast<ui::CMDIChildWnd*>(frame))
        child->MDIActivate();
    frame->SetFocus();
    return true;
}

long BaseMaintenanceAction::performCreation() {
    if (OpenExistingServiceWnd())
        return 0;
    GuiResourceScope resources;
    auto* frame = new CChildFrame(-1, 0, true);
    if (!frame->LoadFrame(129, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, ui::AfxGetMainWnd())) {
        delete frame;
        return 0;
    }
    ui::CView* view = CreateView(frame);
    if (!view) {
        frame->DestroyWindow();
        return 0;
    }
    frame->setActiveView(view);
    frame->RecalcLayout();
    fitFrameToView(*frame, *view);
    frame->ActivateFrame();
    m_instr2HWND[windowKey()] = frame->GetSafeHwnd();

    std::shared_ptr<Context> context;
    {
        std::lock_guard creating(m_creatingLock);
        context = m_creating.lock();
    }
    if (context) {
        // The maintenance thread holds the context's lock while this runs: set the window without it.
        context->window = frame->GetSafeHwnd();
        QObject::connect(frame->widget(), &QObject::destroyed, [context] {
            std::lock_guard guard(context->lock);
            context->windowGone = true;
            context->changed.notify_all();
        });
    }
    return static_cast<long>(reinterpret_cast<std::intptr_t>(frame));
}

} // namespace KV_COMMONGUI
