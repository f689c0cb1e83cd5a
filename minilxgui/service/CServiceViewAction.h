#pragma once

// The MiniLX's service and setup actions that hold a view: while the action runs, one child frame
// per action name and instrument holds its view (a second choice brings that frame forward). The
// action's worker (the legacy CBaseAction) waits until the frame is gone.

#include "legacy/actions/CBaseAction.h"

#include <functional>
#include <memory>
#include <string>

namespace MINI_LX {

class C_Viscometer;
class CServiceView;

class ORVANTA_EXPORT CServiceViewAction : public LX_41::CBaseAction {
public:
    using ViewMaker = std::function<CServiceView*(C_Viscometer&, const std::wstring& actionName)>;

    CServiceViewAction(C_Viscometer& instrument, unsigned descriptionId, std::wstring name, ViewMaker maker);
    std::wstring getName() override { return m_name; }
    std::wstring getDescription() override;
    // Open-or-activate on the GUI thread: the frame's handle, 0 when none was made.
    long performCreation() override;

private:
    C_Viscometer& m_viscometer;
    const unsigned m_descriptionId;
    const std::wstring m_name;
    const ViewMaker m_maker;
};

// An action class of one view: Create and GetActionName as the driver's lists call them.
template <class Self, class View> class CServiceViewActionOf : public CServiceViewAction {
public:
    static std::unique_ptr<Self> Create(C_Viscometer& instrument) { return std::make_unique<Self>(instrument); }
    static std::wstring GetActionName(C_Viscometer& instrument) { return Self(instrument).getName(); }

protected:
    CServiceViewActionOf(C_Viscometer& instrument, unsigned descriptionId, const wchar_t* name)
        : CServiceViewAction(instrument, descriptionId, name,
                             [](C_Viscometer& viscometer, const std::wstring& actionName) -> CServiceView* {
                                 return new View(viscometer, actionName);
                             }) {}
};

} // namespace MINI_LX
