#pragma once

// The machine status window of a TLX-41 group, the second view of the group's frame: one column per
// instrument position (CInstrStatusPane) and the Run, Pause, Resume, Wash Tubes and Abort buttons for
// the group's trays. It shows and forwards; it keeps no instrument data.
//
// Threads: sampleStatus (a tray worker, through the frame) and the panes' status calls only post
// messages; onArrayChanged and everything else run on the GUI thread.

#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/system/Export.h"
#include "platform/ui/CFormView.h"

#include <memory>
#include <vector>

class ViscometerGroup;

namespace LX_41 {

class CInstrStatusPane;

class ORVANTA_EXPORT CGroupView : public platform::ui::CFormView, public TrayWatcher, public ViscometerArrayMonitor {
public:
    static constexpr platform::ui::UINT kTemplateId = 3080;
    static constexpr int kRun = 7024, kPause = 7025, kResume = 7026, kAbort = 7027, kWash = 7029, kFrame = 7028;
    static constexpr platform::ui::UINT_PTR kTimerId = 22;

    explicit CGroupView(ViscometerGroup& group);
    ~CGroupView() override;

    bool Create(platform::ui::CWnd* parentFrame, int id, platform::ui::DWORD style,
                const platform::ui::CRect& rect) override;
    void UpdateButtons();
    CInstrStatusPane* pane(int position) const;

    void trayStarted(int) override {}
    void trayFinished(int) override {}
    void sampleFinished(int, int) override {}
    void sampleStarted(int, int) override {}
    void sampleStatus(int tray, int sample, std::wstring status) override;
    void sampleUpdated(int, int) override {}
    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override;

    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    void StopMonitoring();
    TrayWatcher* FrameWatcher();
    platform::ui::LRESULT CloseQuery();

    ViscometerGroup& m_group;
    int m_monitorIndex = -1;
    bool m_timer = false;
    std::vector<std::unique_ptr<CInstrStatusPane>> m_panes;
};

} // namespace LX_41
