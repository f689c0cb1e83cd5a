#pragma once

// The MiniLX's service, setup and configuration actions that hold a view: while the action runs, one
// child frame per action name and instrument holds its view (a second choice brings that frame
// forward). The action's worker (the legacy CBaseAction) waits until the frame is gone.

#include "legacy/actions/CBaseAction.h"
#include "platform/ui/CView.h"

#include <functional>
#include <memory>
#include <string>

class CChildFrame;

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CServiceViewAction : public LX_41::CBaseAction {
public:
    // Makes the view in the frame; null (nothing made) when it cannot. GUI thread.
    using ViewMaker = std::function<platform::ui::CView*(C_Viscometer&, const std::wstring& actionName, CChildFrame*)>;

    CServiceViewAction(C_Viscometer& instrument, unsigned descriptionId, std::wstring name, ViewMaker maker);
    std::wstring getName() override { return m_name; }
    std::wstring getDescription() override;
    // Open-or-activate on the GUI thread: the frame's handle, 0 when none was made.
    long performCreation() override;

protected:
    // The frame an action opens or brings forward: one per action name and instrument.
    virtual std::wstring FrameKey();

private:
    C_Viscometer& m_viscometer;
    const unsigned m_descriptionId;
    const std::wstring m_name;
    const ViewMaker m_maker;
};

// The maker of a view class constructed with (instrument, action name) and made by CreateView(frame).
template <class View> CServiceViewAction::ViewMaker MiniLXViewMaker() {
    return [](C_Viscometer& instrument, const std::wstring& name, CChildFrame* frame) -> platform::ui::CView* {
        auto* view = new View(instrument, name);
        if (view->CreateView(frame))
            return view;
        if (!view->IsWindow())
            delete view; // otherwise the view goes with its window
        return nullptr;
    };
}

// An action class of one view: Create and GetActionName as the driver's lists call them.
template <class Self, class View> class CServiceViewActionOf : public CServiceViewAction {
public:
    static std::unique_ptr<Self> Create(C_Viscometer& instrument) { return std::make_unique<Self>(instrument); }
    static std::wstring GetActionName(C_Viscometer& instrument) { return Self(instrument).getName(); }

protected:
    CServiceViewActionOf(C_Viscometer& instrument, unsigned descriptionId, const wchar_t* name)
        : CServiceViewAction(instrument, descriptionId, name, MiniLXViewMaker<View>()) {}
};

} // namespace MINI_LX
