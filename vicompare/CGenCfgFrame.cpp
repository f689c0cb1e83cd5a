#include "vicompare/CGenCfgFrame.h"

#include "platform/system/Resources.h"
#include "platform/ui/CRect.h"
#include "platform/ui/ResourceModuleScope.h"
#include "vicompare/CGenCfgVw.h"
#include "vicompare/CVIComparer.h"

#include <map>

namespace ui = platform::ui;

namespace VICOMPARE {

namespace {

// The module's open configuration frames by display name; GUI thread only.
std::map<std::wstring, CGenCfgFrame*>& openFrames() {
    static std::map<std::wstring, CGenCfgFrame*> frames;
    return frames;
}

} // namespace

CGenCfgFrame* CGenCfgFrame::find(const std::wstring& displayName) {
    const auto it = openFrames().find(displayName);
    return it == openFrames().end() ? nullptr : it->second;
}

CGenCfgFrame::CGenCfgFrame(std::wstring displayName) : m_displayName(std::move(displayName)) {
    openFrames()[m_displayName] = this;
}

CGenCfgFrame::~CGenCfgFrame() {
    const auto it = openFrames().find(m_displayName);
    if (it != openFrames().end() && it->second == this)
        openFrames().erase(it);
}

CGenCfgFrame* CGenCfgFrame::open(CVIComparer& comparer, std::shared_ptr<ActionLink> link) {
    // The form and the frame's resources are the module's own.
    ui::ResourceModuleScope resources(platform::resources::findModule("vicompare"));
    auto* frame = new CGenCfgFrame(comparer.getDisplayName()); // deletes itself with its window
    if (!frame->LoadFrame(kFrameResource, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE)) {
        delete frame;
        return nullptr;
    }
    frame->m_view = std::make_unique<CGenCfgVw>(comparer, std::move(link));
    if (!frame->m_view->Create(frame)) {
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(frame->m_view.get());
    frame->m_view->OnInitialUpdate();
    frame->RecalcLayout();
    const ui::CSize form = frame->m_view->FormSize();
    // Room for the frame's title bar and borders around the form.
    frame->MoveWindow(0, 0, form.cx + 16, form.cy + 40);
    frame->ActivateFrame();
    return frame;
}

} // namespace VICOMPARE
