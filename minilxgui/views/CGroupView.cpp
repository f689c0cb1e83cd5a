/*
 * Supplies the shared machine status window with this module's template, the instrument at each
 * position and the pane that shows it.
 */
#include "minilxgui/views/CGroupView.h"

#include "appcore/instruments/ViscometerGroup.h"
#include "legacygui/views/GroupUi.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/views/CInstrStatusPane.h"
#include "minilxgui/ModuleResources.h"

namespace MINI_LX {

CGroupView::CGroupView(ViscometerGroup& group) : LX_41::CGroupView(group, kModuleName, kTemplateId) {}

ViscometerInstrument* CGroupView::InstrumentAt(int position) {
    return LX_41::GroupInstrument(group(), position);
}

std::unique_ptr<LX_41::GroupStatusPane> CGroupView::MakePane(ViscometerInstrument* instrument, int position) {
    // The cast gives null for an empty position or another type of instrument, and the pane is
    // made all the same.
    return std::make_unique<CInstrStatusPane>(dynamic_cast<C_Viscometer*>(instrument), *this, position);
}

} // namespace MINI_LX
