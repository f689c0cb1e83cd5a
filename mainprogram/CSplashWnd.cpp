/*
 * Shows a bitmap in a frameless pop-up that stays on top until its timer fires or a key or mouse
 * button is pressed. EnableSplashScreen has to come before ShowSplashScreen, which otherwise does
 * nothing. One file-wide pointer holds the splash on show; it is set once the window is attached
 * and cleared when the window goes. Both ways of closing meet in hideSplashScreen, and the object
 * deletes itself in PostNcDestroy, so callers must not delete it.
 */
#include "mainprogram/CSplashWnd.h"

#include "mainprogram/ResourceHandles.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ResourceLoader.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <utility>

namespace ui = platform::ui;

namespace {

constexpr ui::UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr ui::UINT WM_NCMBUTTONDOWN = 0x00A7;

CSplashWnd* g_splash = nullptr;
bool g_enabled = false;

// The pop-up itself: painted by its window's OnPaint. Not a Qt::SplashScreen window: showing one
// of those runs the event loop, and the frame's deferred start would run inside its creation.
class SplashWidget : public QWidget {
public:
    explicit SplashWidget(QWidget* owner)
        : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ui::CWnd* owner = ui::CWnd::FromWidget(this);
        if (!owner)
            return;
        QPainter painter(this);
        ui::CDC dc(painter, logicalDpiX(), logicalDpiY());
        owner->RenderPaint(dc);
    }
};

} // namespace

void CSplashWnd::EnableSplashScreen(bool enable) {
    g_enabled = enable;
}

CSplashWnd* CSplashWnd::current() {
    return g_splash;
}

void CSplashWnd::ShowSplashScreen(ui::CWnd* frame) {
    if (!g_enabled || g_splash)
        return;
    auto* splash = new CSplashWnd;
    // A create that fails leaves g_splash null, so the object can be deleted here and a later call
    // may try again.
    if (!splash->create(frame)) {
        delete splash;
        return;
    }
    splash->UpdateWindow();
}

bool CSplashWnd::create(ui::CWnd* frame) {
    PushResourceHandle();
    m_bitmap = ui::loadImageResource("bitmaps", kBitmap);
    PopResourceHandle();
    if (m_bitmap.isNull())
        return false;
    auto* widget = new SplashWidget(frame ? frame->widget() : nullptr);
    widget->setFixedSize(m_bitmap.size());
    if (!Attach(widget)) {
        delete widget;
        return false;
    }
    g_splash = this;
    // Centred on the screen the frame is on.
    QScreen* screen = frame && frame->widget() ? frame->widget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Half the bitmap's size is taken off the centre: a 400 x 300 bitmap centred on (960, 540)
        // starts at (760, 390).
        widget->move(area.center() - QPoint(m_bitmap.width() / 2, m_bitmap.height() / 2));
    }
    widget->show();
    m_timer = SetTimer(kTimer, kShowMs);
    return true;
}

CSplashWnd::~CSplashWnd() {
    if (g_splash == this)
        g_splash = nullptr;
}

bool CSplashWnd::PreTranslateAppMessage(const ui::MSG& msg) {
    if (!g_splash)
        return false;
    switch (msg.message) {
    case ui::WM_KEYDOWN:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
    case ui::WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        // The key press or click that closes the splash is reported as handled; other messages,
        // such as mouse moves, leave it up.
        g_splash->hideSplashScreen();
        return true;
    default:
        return false;
    }
}

void CSplashWnd::hideSplashScreen() {
    // The member is zeroed as the timer is stopped, so the same timer is not killed twice.
    if (m_timer)
        KillTimer(std::exchange(m_timer, 0));
    DestroyWindow(); // deletes this object
    // The object is gone by now: from here on only globals and locals may be used, no members.
    if (ui::CWnd* main = ui::AfxGetMainWnd())
        main->UpdateWindow();
}

void CSplashWnd::OnPaint(ui::CDC& dc) {
    dc.DrawImage(0, 0, m_bitmap);
}

void CSplashWnd::OnTimer(ui::UINT_PTR id) {
    if (id == kTimer)
        hideSplashScreen();
}

void CSplashWnd::PostNcDestroy() {
    if (g_splash == this)
        g_splash = nullptr;
    delete this;
}
