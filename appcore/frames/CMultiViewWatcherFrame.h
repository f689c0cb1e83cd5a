#pragma once

// The window of an instrument group: one or more views, of which one shows at a time (Ctrl+Page Down
// and Ctrl+Page Up step through them), and the group's tray progress passed on to every view that is
// also a TrayWatcher and, for sample status texts, to the docked tray status bar.
//
// The frame deletes the views given to addView when it is deleted itself (after its window is gone,
// with auto delete). The TrayWatcher calls come on the instruments' threads and are passed on there;
// everything else runs on the GUI thread.

#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/TrayWatcher.h"
#include "platform/system/Export.h"

#include <functional>
#include <list>
#include <string>

class ORVANTA_EXPORT CMultiViewWatcherFrame : public CChildFrame, public TrayWatcher {
public:
    CMultiViewWatcherFrame(int groupIndex, int userValue, bool autoDelete);
    ~CMultiViewWatcherFrame() override;

    // Appends the view (a created child of this frame) to the list, which takes it over.
    void addView(platform::ui::CView* view);
    // Makes the previous (or next) view of the list the shown and active one, wrapping at the ends.
    void switchView(bool previous);
    const std::list<platform::ui::CView*>& views() const { return m_views; }
    // Called as the window is destroyed (closed or destroyed unasked), its views still whole; an
    // empty function clears it.
    void setWhenGoing(std::function<void()> whenGoing) { m_whenGoing = std::move(whenGoing); }

    void trayStarted(int tray) override;
    void trayFinished(int tray) override;
    void sampleFinished(int tray, int sample) override;
    void sampleStarted(int tray, int sample) override;
    void sampleStatus(int tray, int sample, std::wstring status) override;
    void sampleUpdated(int tray, int sample) override;

    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    void OnDestroy() override;

private:
    template <class Call> void forEachWatchingView(Call call);

    std::list<platform::ui::CView*> m_views; // in the order they were added
    std::function<void()> m_whenGoing;
};
