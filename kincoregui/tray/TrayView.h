#pragma once

// The main view of an instrument group's window: the tray manager (TraySheet) of the group's trays,
// kept at the top left of the view, or centred in a view larger than it. A group makes it with the
// test-action manager of its instrument family, which the view shares. GUI thread.

#include "kincoregui/tray/ITrayAvailability.h"
#include "kincoregui/tray/TraySheet.h"

#include "platform/system/Export.h"
#include "platform/ui/CScrollView.h"

#include <memory>

class ViscometerGroup;

namespace KV_COMMONGUI {

class ITestActionManager;

class ORVANTA_EXPORT TrayView : public platform::ui::CScrollView {
public:
    TrayView(ViscometerGroup& group, std::shared_ptr<ITestActionManager> manager);
    ~TrayView() override;

    // Creates the view in the frame and the tray manager in it; when the manager cannot be made the
    // view destroys itself (and so deletes itself) and answers false.
    bool Create(platform::ui::CWnd* parentFrame, int id = platform::ui::AFX_IDW_PANE_FIRST,
                platform::ui::DWORD style = platform::ui::WS_CHILD | platform::ui::WS_VISIBLE | platform::ui::WS_BORDER,
                const platform::ui::CRect& rect = {}) override;

    // The answers of the tray at the group position, or null.
    ITrayAvailability* getTrayAvailability(int trayPosition);
    TraySheet& sheet() { return m_sheet; }

    void OnDraw(platform::ui::CDC*) override {}
    // Page Up/Down, Home, End and the arrows scroll the view unless a control of a page takes them.
    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;
    // The view goes with the frame that shows it.
    void PostNcDestroy() override;

private:
    TraySheet m_sheet;
    ViscometerGroup& m_group;
};

} // namespace KV_COMMONGUI
