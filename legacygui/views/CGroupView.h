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
#include <string>
#include <vector>

class ViscometerGroup;
class ViscometerInstrument;

namespace LX_41 {

// One instrument position's column of the machine status window, as the window drives it.
class ORVANTA_EXPORT GroupStatusPane {
public:
    virtual ~GroupStatusPane() = default;
    virtual bool HasInstrument() const = 0;
    // Follows the instrument from now on.
    virtual void TakeInstrument(ViscometerInstrument* instrument) = 0;
    virtual void UpdateTitles() = 0;
    virtual void RefreshStatus() = 0;
    // A progress text of a tray (group numbering): stored, then shown through the view's message.
    virtual void SetTrayStatusText(int tray, std::wstring text) = 0;
    virtual void ShowTrayStatusText(int tray) = 0;
    // Stops the driver's calls; the view's window is going.
    virtual void Detach() = 0;
};

class ORVANTA_EXPORT CGroupView : public platform::ui::CFormView, public TrayWatcher, public ViscometerArrayMonitor {
public:
    static constexpr platform::ui::UINT kTemplateId = 3080;
    static constexpr int kRun = 7024, kPause = 7025, kResume = 7026, kAbort = 7027, kWash = 7029, kFrame = 7028;
    static constexpr platform::ui::UINT_PTR kTimerId = 22;

    // The form is template templateId of the resource module templateModule.
    CGroupView(ViscometerGroup& group, const char* templateModule, platform::ui::UINT templateId = kTemplateId);
    ~CGroupView() override;

    bool Create(platform::ui::CWnd* parentFrame, int id, platform::ui::DWORD style,
                const platform::ui::CRect& rect) override;
    void UpdateButtons();
    GroupStatusPane* pane(int position) const;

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
    // What a module's instruments show differently: the column of a position, the position of a group
    // tray and the instrument at a position (two trays per TLX-41), the key hints and the help topic.
    virtual std::unique_ptr<GroupStatusPane> MakePane(ViscometerInstrument* instrument, int position);
    virtual int PositionOfTray(int tray) const { return tray / 2; }
    virtual ViscometerInstrument* InstrumentAt(int position);
    virtual std::wstring HintText();
    virtual const wchar_t* HelpTopic() const { return L"tlx4x.chm::/tlx4x/Machine_Status_window.htm"; }
    ViscometerGroup& group() { return m_group; }

private:
    void StopMonitoring();
    TrayWatcher* FrameWatcher();
    // reason: the close request's word parameter.
    platform::ui::LRESULT CloseQuery(platform::ui::WPARAM reason);

    ViscometerGroup& m_group;
    const char* m_templateModule;
    int m_monitorIndex = -1;
    bool m_timer = false;
    std::vector<std::unique_ptr<GroupStatusPane>> m_panes;
};

} // namespace LX_41
