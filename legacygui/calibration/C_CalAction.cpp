#include "legacygui/calibration/C_CalAction.h"

#include "legacygui/calibration/C_CalVw.h"

namespace LX_41 {

C_CalAction::C_CalAction(CTrayViscometer& instrument)
    : CViewAction(instrument, C_CalVw::kTitle, L"Calibration Action",
                  [](CTrayViscometer& driver, const std::wstring& name, CChildFrame* frame) -> platform::ui::CView* {
                      auto* view = new C_CalVw(driver, name);
                      if (view->CreateView(frame))
                          return view;
                      if (!view->IsWindow())
                          delete view; // otherwise the view goes with its window
                      return nullptr;
                  }) {}

} // namespace LX_41
