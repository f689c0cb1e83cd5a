#pragma once

#include "appcore/instruments/Action.h"
#include "appcore/instruments/UserInterfaceClient.h"
#include "platform/system/Export.h"
#include "platform/system/Messages.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CChildFrame;
namespace platform::ui {
class CFrameWnd;
class CView;
}

namespace KV_COMMONGUI {

class IInterimViscometerInstrument;

// The frame takes the size that gives the view what its content asks for, growing or shrinking, as
// a maintenance window's frame is fitted to its view when it opens.
ORVANTA_EXPORT void fitFrameToView(platform::ui::CFrameWnd& frame, platform::ui::CView& view);

// Base of the menu actions that show a window instead of running instrument commands. begin starts
// a maintenance thread that has the window created on the GUI thread (ExecutePerformCreation) and
// waits until the window is closed or the action is aborted; the watcher hears actionFinished once
// per run either way. At most one window per instrument and action name is open: a second run
// brings it to the front and finishes at once.
// Every concrete action calls abort() in its own destructor: a window still being made calls getName
// and CreateView on the GUI thread, and abort waits for that while the derived part still exists.
class ORVANTA_EXPORT BaseMaintenanceAction : public Action, public UserInterfaceClient {
public:
    ~BaseMaintenanceAction() override;

    void abort() override;
    // Throws ActionException while a run is in progress or when the thread cannot start.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    bool configured() override { return true; }
    bool disabled() override { return false; }
    bool edit() override { return true; }
    std::wstring getSampleID() override { return {}; }
    std::wstring getState() override { return {}; }
    void lock() override;
    bool running() override;
    void setSampleID(std::wstring) override {}
    void setState(std::wstring) override {}
    int tube() override { return -1; }
    void unlock() override;

    // GUI thread.
    long performCreation() override;
    long loadResources() override;

    // The open windows by instrument display name and action name (never removed; a key whose
    // window is gone counts as none).
    static std::map<std::wstring, platform::messages::Window> m_instr2HWND;

protected:
    explicit BaseMaintenanceAction(IInterimViscometerInstrument& instrument);
    IInterimViscometerInstrument& Instrument() const { return m_instrument; }

    // Creates the action's view in the frame; null when it cannot.
    virtual platform::ui::CView* CreateView(CChildFrame* frame) = 0;

    // The tray a context text names ("tray,sample"), modulo the instrument's tray count; -1 for none.
    int trayOfContext(const std::wstring& context);

private:
    struct Context;
    bool OpenExistingServiceWnd();
    [[noreturn]] void throwError(const std::wstring& format, int trayIndex);
    static void runMaintenance(std::shared_ptr<Context> context);
    std::wstring windowKey();

    IInterimViscometerInstrument& m_instrument;
    std::wstring m_msgRunning;
    std::wstring m_msgCouldNotStart;
    std::recursive_mutex m_lock;
    std::shared_ptr<Context> m_context;
    // The run whose window performCreation is making (set by its maintenance thread around the call).
    std::mutex m_creatingLock;
    std::weak_ptr<Context> m_creating;
};

} // namespace KV_COMMONGUI
