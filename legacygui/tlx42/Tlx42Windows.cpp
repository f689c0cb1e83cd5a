#include "legacygui/tlx42/Tlx42Windows.h"

#include "legacy/actions/ActionCatalogue.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/print/CPrintConfigAction.h"
#include "legacygui/tlx42/ConfigViews.h"

namespace LX_42 {

void RegisterTlx42Windows() {
    const std::wstring model = Tlx42Profile().model;
    LX_41::RegisterViewActions(model);
    RegisterConfigViews();
    // The general page has no synchronous-wash row and puts the samples prompt first.
    LX_41::RegisterCatalogueAction(model, LX_41::CPrintConfigAction::kCatalogueId, [](LX_41::CTrayViscometer& instrument) {
        return std::make_unique<LX_41::CPrintConfigAction>(instrument, LX_41::GeneralPageForm{false, true});
    });
}

} // namespace LX_42
