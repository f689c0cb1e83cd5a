#pragma once

// The main view of a TLX-41 group window: the tray manager (CTraySheet), at the top left of the
// view or centred in a larger one. The group's tray workers report to it through the frame; it only
// posts their progress to the tray's sample grid. GUI thread, except the TrayWatcher calls.

#include "legacygui/views/CTraySheet.h"

#include "appcore/instruments/TrayWatcher.h"
#include "platform/system/Export.h"
#include "platform/ui/CScrollView.h"

#include <memory>
#include <string>

class ViscometerGroup;

namespace LX_41 {

class ORVANTA_EXPORT CTrayView : public platform::ui::CScrollView, public TrayWatcher {
public:
    // sheet: a module's own tray manager; null for the TLX-41's.
    explicit CTrayView(ViscometerGroup& group, std::unique_ptr<CTraySheet> sheet = nullptr);
    ~CTrayView() override;

    bool Create(platform::ui::CWnd* parentFrame, int id, platform::ui::DWORD style,
                const platform::ui::CRect& rect) override;
    CTraySheet& sheet() { return *m_sheet; }

    void OnDraw(platform::ui::CDC*) override {}
    bool PreTranslateMessage(platform::ui::MSG& msg) override;

    void trayStarted(int) override {}
    void trayFinished(int tray) override;
    void sampleFinished(int, int) override {}
    void sampleStarted(int tray, int sample) override;
    void sampleStatus(int, int, std::wstring) override {}
    void sampleUpdated(int tray, int sample) override;

protected:
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;
    // The key hints the frame's status bar shows while this view is in front, and the help topic.
    virtual std::wstring HintText();
    virtual const wchar_t* HelpTopic() const { return L"tlx4x.chm::/tlx4x/Running_TLX_samples.htm"; }
    ViscometerGroup& group() { return m_group; }

private:
    void PostToGrid(int tray, platform::ui::UINT message, int sample);

    std::unique_ptr<CTraySheet> m_sheet;
    ViscometerGroup& m_group;
};

} // namespace LX_41
