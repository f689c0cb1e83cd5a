#pragma once

// The configuration and service actions of the module's windows: each opens its view in a child
// frame of its own, one frame per action name and instrument. Choosing the action again for the same
// instrument brings the open frame forward instead of making a second one. The action's worker
// (CBaseAction) waits until the frame is gone.

#include "legacy/actions/CBaseAction.h"
#include "platform/ui/CView.h"

#include <functional>
#include <string>

class CChildFrame;

namespace LX_41 {

class ORVANTA_EXPORT CViewAction : public CBaseAction {
public:
    // Makes the view inside the frame; null (nothing made) when it cannot. GUI thread.
    using ViewMaker = std::function<platform::ui::CView*(CTrayViscometer&, const std::wstring& actionName, CChildFrame*)>;

    // description: the menu text in place of the family's text of descriptionId (a model's own).
    CViewAction(CTrayViscometer& instrument, unsigned descriptionId, std::wstring name, ViewMaker maker,
                std::wstring description = {});
    std::wstring getName() override { return m_name; }
    std::wstring getDescription() override;
    // Open-or-activate on the GUI thread; the frame's window handle, 0 when none was made.
    long performCreation() override;

private:
    const unsigned m_descriptionId;
    const std::wstring m_name;
    const ViewMaker m_maker;
    const std::wstring m_description;
};

// The maker of a view class constructed with (instrument, action name) and made by CreateView(frame).
template <class View> CViewAction::ViewMaker MakerOf() {
    return [](CTrayViscometer& instrument, const std::wstring& name, CChildFrame* frame) -> platform::ui::CView* {
        auto* view = new View(instrument, name);
        if (view->CreateView(frame))
            return view;
        if (!view->IsWindow())
            delete view; // otherwise the view goes with its window
        return nullptr;
    };
}

// Brings the frame stored under the key forward (restored when iconic) and answers 0; otherwise makes
// a child frame (resource 129) of the main window, has the maker build the view in it, fits the frame
// to the view, stores it under the key and answers its handle (0 when no view was made). Other
// modules' actions open their frames with it too. GUI thread.
ORVANTA_EXPORT long OpenActionFrame(const std::wstring& key,
                                    const std::function<platform::ui::CView*(CChildFrame*)>& makeView);

// Registers the family's configuration and service windows in the action catalogue for the
// instruments of that model (a driver profile's model text). A variant module registers them for its
// own model, then replaces the windows its model shows in its own way.
ORVANTA_EXPORT void RegisterViewActions(const std::wstring& model);

} // namespace LX_41
