#include "legacygui/tlx40/Tlx40Windows.h"

#include "legacy/actions/ActionCatalogue.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/print/CPrintConfigAction.h"
#include "legacygui/tlx40/ConfigViews.h"

namespace LX_40 {

void RegisterTlx40Windows() {
    const std::wstring model = Tlx40Profile().model;
    LX_41::RegisterViewActions(model);
    RegisterConfigViews();
    // The tube pages have no over-draw row and give the soak times in seconds.
    LX_41::RegisterCatalogueAction(model, LX_41::CPrintConfigAction::kCatalogueId, [](LX_41::CTrayViscometer& instrument) {
        return std::make_unique<LX_41::CPrintConfigAction>(instrument, LX_41::GeneralPageForm{},
                                                           LX_41::TubePageForm{false, false});
    });
}

} // namespace LX_40
