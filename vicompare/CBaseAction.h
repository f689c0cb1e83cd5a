#pragma once

// The base of the module's actions whose work is a window: begin has the window made on the GUI
// thread (ExecutePerformCreation) and the action stays running while that window exists. The window
// reports its end through the action's ActionLink, which outlives the action: a window that stays
// open after its action was aborted and deleted finds the link detached.

#include "appcore/instruments/Action.h"
#include "appcore/instruments/UserInterfaceClient.h"

#include <memory>
#include <mutex>
#include <string>

class ActionWatcher;
class ViscometerInstrument;

namespace VICOMPARE {

class ActionLink {
public:
    // The window has gone: tells the watcher once, unless the action has been aborted meanwhile.
    void finish();
    void attach(ActionWatcher* watcher, std::wstring context);
    void detach();
    bool running() const;

private:
    mutable std::mutex m_lock;
    ActionWatcher* m_watcher = nullptr;
    std::wstring m_context;
    bool m_running = false;
};

class CBaseAction : public Action, public UserInterfaceClient {
public:
    // descriptionId: the module string that is the action's menu text.
    CBaseAction(ViscometerInstrument& instrument, unsigned descriptionId);
    ~CBaseAction() override;

    void abort() override;
    // Throws ActionException (string 303) when the action runs already.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    bool configured() override { return true; }
    bool disabled() override { return false; }
    bool edit() override { return true; }
    std::wstring getDescription() override;
    std::wstring getSampleID() override { return m_sampleID; }
    std::wstring getState() override { return {}; }
    void lock() override {}
    bool running() override { return m_link->running(); }
    void setSampleID(std::wstring sampleID) override { m_sampleID = std::move(sampleID); }
    void setState(std::wstring) override {}
    void unlock() override {}
    long loadResources() override { return 0; }

protected:
    ViscometerInstrument& instrument() { return m_instrument; }
    const std::shared_ptr<ActionLink>& link() const { return m_link; }

private:
    ViscometerInstrument& m_instrument;
    unsigned m_descriptionId;
    std::wstring m_sampleID;
    std::shared_ptr<ActionLink> m_link = std::make_shared<ActionLink>();
};

} // namespace VICOMPARE
