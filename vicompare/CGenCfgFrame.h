#pragma once

// The MDI child window of a configuration view. It owns its view and deletes it with itself (the
// frame deletes itself once its window is gone). Open frames are listed by the instrument's display
// name, so that a second Configure brings the open one forward. GUI thread.

#include "platform/ui/CMDIChildWnd.h"

#include <memory>
#include <string>

namespace VICOMPARE {

class ActionLink;
class CGenCfgVw;
class CVIComparer;

class CGenCfgFrame : public platform::ui::CMDIChildWnd {
public:
    static constexpr unsigned kFrameResource = 129;

    // The open frame for the display name, or null.
    static CGenCfgFrame* find(const std::wstring& displayName);
    // Makes, fills and shows the frame of the comparer's configuration view; null when it cannot.
    static CGenCfgFrame* open(CVIComparer& comparer, std::shared_ptr<ActionLink> link);

    ~CGenCfgFrame() override;
    CGenCfgVw* view() const { return m_view.get(); }

private:
    explicit CGenCfgFrame(std::wstring displayName);

    std::wstring m_displayName;
    std::unique_ptr<CGenCfgVw> m_view;
};

} // namespace VICOMPARE
