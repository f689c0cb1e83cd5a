#pragma once

// The splash window: bitmap 151 in a pop-up of its size, centred, owned by the main frame, for
// 3 seconds or until the first click or key anywhere in the program (which it swallows). At most
// one exists; it deletes itself when it goes. The application enables it at every start.
// GUI thread.

#include "platform/ui/CWnd.h"

#include <QPixmap>

class CSplashWnd : public platform::ui::CWnd {
public:
    static constexpr unsigned kBitmap = 151;
    static constexpr platform::ui::UINT_PTR kTimer = 1;
    static constexpr platform::ui::UINT kShowMs = 3000;

    static void EnableSplashScreen(bool enable);
    // Nothing when not enabled or one is shown already.
    static void ShowSplashScreen(platform::ui::CWnd* frame);
    // A click or key while the splash window is shown: it goes, and the message is consumed (true).
    static bool PreTranslateAppMessage(const platform::ui::MSG& msg);
    // The window shown now, or null.
    static CSplashWnd* current();

    ~CSplashWnd() override;

protected:
    void OnPaint(platform::ui::CDC& dc) override;
    void OnTimer(platform::ui::UINT_PTR id) override;
    void PostNcDestroy() override;

private:
    CSplashWnd() = default;
    bool create(platform::ui::CWnd* frame);
    void hideSplashScreen();

    QPixmap m_bitmap;
    platform::ui::UINT_PTR m_timer = 0;
};
