#pragma once

// An error window: the MDI child that shows one monitor button's errors in a CExceptionView, which
// it owns. It keeps its button's command number. F1 shows the help on handling errors. GUI thread.

#include "platform/ui/CMDIChildWnd.h"

#include <memory>
#include <string>

class CExceptionView;
class MonitorButton;

namespace platform::ui {
class CMDIFrameWnd;
}

class CExceptionFrm : public platform::ui::CMDIChildWnd {
public:
    explicit CExceptionFrm(platform::ui::UINT buttonCommand);
    ~CExceptionFrm() override;

    // Creates the window titled with the button's caption in the rectangle (client coordinates of
    // the MDI area) with its list of the button's errors, and activates it. False when it cannot be
    // made; the object then deletes itself.
    bool create(platform::ui::CMDIFrameWnd* mainFrame, MonitorButton& button, const platform::ui::CRect& rect);

    CExceptionView* view() const { return m_view.get(); }
    platform::ui::UINT buttonCommand() const { return m_buttonCommand; }

private:
    platform::ui::UINT m_buttonCommand;
    std::unique_ptr<CExceptionView> m_view;
};
