/*
 * Opens an action's view by running the stored maker inside the child frame that belongs to the
 * action's key, with the module's resources in scope.
 */
#include "minilxgui/service/CServiceViewAction.h"

#include "legacygui/config/CViewAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"

namespace MINI_LX {

CServiceViewAction::CServiceViewAction(C_Viscometer& instrument, unsigned descriptionId, std::wstring name,
                                       ViewMaker maker)
    : CBaseAction(instrument, descriptionId), m_viscometer(instrument), m_descriptionId(descriptionId),
      m_name(std::move(name)), m_maker(std::move(maker)) {}

std::wstring CServiceViewAction::getDescription() {
    const std::wstring text = ModuleString(m_descriptionId);
    // Without a module text for the ID, the base class's description is used.
    return text.empty() ? CBaseAction::getDescription() : text;
}

// The line break keeps name and instrument apart, so one action on two differently named
// instruments gets two keys.
std::wstring CServiceViewAction::FrameKey() { return m_name + L'\n' + m_viscometer.getDisplayName(); }

long CServiceViewAction::performCreation() {
    ModuleResourceScope resources;
    return LX_41::OpenActionFrame(FrameKey(),
                                  [this](CChildFrame* frame) { return m_maker(m_viscometer, m_name, frame); });
}

} // namespace MINI_LX
