// An analysis plug-in for the tests: its analyses open a child frame of the main window with one
// view and do what the test's control record says.

#include "TestAnalysisControl.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/Action.h"
#include "platform/system/Export.h"
#include "platform/ui/CView.h"
#include "viscocommon/InvalidException.h"

#include <memory>

namespace ui = platform::ui;

namespace {

// The exports at the end are the way in: a test installs its record, then CreateAnalysis hands out
// analyses that read and count through this one shared pointer. The record is pointed to, not
// copied, so what the test changes in it takes effect at the next call. Every use of an analysis
// or its action that reaches the record needs one installed; only creation and destruction check
// for null.
TestAnalysisControl* g_control = nullptr;

class ConfigAction : public Action {
public:
    void abort() override {}
    void begin(ActionWatcher*, std::wstring) override {}
    bool configured() override { return true; }
    bool disabled() override { return false; }
    // A declined edit counts as well, since the counter goes up before the answer is given.
    bool edit() override {
        ++g_control->edits;
        return g_control->editAnswer;
    }
    std::wstring getDescription() override { return L"Configure"; }
    std::wstring getName() override { return L"Configure"; }
    std::wstring getSampleID() override { return {}; }
    std::wstring getState() override { return {}; }
    void lock() override {}
    bool running() override { return false; }
    void setSampleID(std::wstring) override {}
    void setState(std::wstring) override {}
    void unlock() override {}
};

class TestAnalysis : public Analysis {
public:
    // The name is copied here, so changing it in the record later affects only analyses created
    // afterwards.
    explicit TestAnalysis(std::wstring type) : m_type(std::move(type)), m_name(g_control->name) {
        ++g_control->created;
    }
    ~TestAnalysis() override {
        // The token is expired if no frame was loaded or the frame is already gone, and m_frame
        // must not be touched then. The view, being a member, outlives this call.
        if (!m_frameLifetime.expired())
            m_frame->DestroyWindow();
        if (g_control)
            ++g_control->deleted;
    }

    void Refresh() override { ++g_control->refreshes; }
    ui::CWnd* OpenView() override {
        if (g_control->openViewFails)
            return nullptr;
        m_frame = new CChildFrame(-1, 0, true);
        if (!m_frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE))
            return nullptr;
        // Taken only once the frame has loaded, so after a failed load the destructor leaves
        // m_frame alone.
        m_frameLifetime = m_frame->lifetime();
        m_view = std::make_unique<ui::CView>();
        m_view->Create(m_frame);
        m_frame->setActiveView(m_view.get());
        m_frame->SetWindowText(L"Test Analysis");
        m_frame->ActivateFrame();
        return m_frame;
    }
    Action* CreateConfigAction(int index) override {
        if (index != 0 || !g_control->hasConfigAction)
            throw InvalidException();
        return new ConfigAction();
    }
    std::wstring GetName() override { return m_name; }
    std::wstring GetConfiguration() override { return m_configuration; }
    std::wstring GetType() override { return m_type; }
    void SetName(std::wstring name) override { m_name = std::move(name); }
    void SetConfiguration(std::wstring configuration) override {
        // Copied before the move below empties the argument; the record gets the whole sequence,
        // GetConfiguration the latest.
        m_configuration = configuration;
        g_control->configurations.push_back(std::move(configuration));
    }

private:
    std::wstring m_type;
    std::wstring m_name;
    std::wstring m_configuration;
    CChildFrame* m_frame = nullptr;
    std::weak_ptr<const void> m_frameLifetime;
    std::unique_ptr<ui::CView> m_view;
};

} // namespace

extern "C" {

ORVANTA_EXPORT void appcoreTestSetAnalysisControl(TestAnalysisControl* control) {
    g_control = control;
}

ORVANTA_EXPORT Analysis* CreateAnalysis(const std::wstring* type) {
    // The null checks come first because the comparison reads both pointers.
    if (!g_control || !type || *type == g_control->refusedType)
        return nullptr;
    return new TestAnalysis(*type);
}
}
