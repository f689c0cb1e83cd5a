#pragma once

// A window as the suite's classes see it: a Qt widget reached by control id, messages by number with
// two parameters (WindowProc), command routing, timers, and the overridable handlers the suite's
// classes use (OnKeyDown, OnChar, OnTimer, OnClose, ...).
//
// A CWnd is attached to one widget at a time. The widget's parent owns the widget (Qt's rule); the
// CWnd object is owned by whoever created it: the suite's code, or, for the wrappers a dialog makes
// for its template's controls, that dialog. Each attached window has a message handle (HWND) in
// platform::messages, so other threads post and send to it; its handler runs on the GUI thread.
// Everything else is GUI thread only.

#include "platform/system/Export.h"
#include "platform/ui/CCmdTarget.h"
#include "platform/ui/CRect.h"
#include "platform/ui/Notify.h"
#include "platform/ui/UiDefs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform::ui {

class CDC;
class CFont;
enum class ControlKind;

struct WINDOWPLACEMENT {
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;
    CPoint ptMinPosition{-1, -1};
    CPoint ptMaxPosition{-1, -1};
    CRect rcNormalPosition;
};

class ORVANTA_EXPORT CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    // --- The widget ---
    QWidget* widget() const { return m_widget; }
    // The CWnd attached to the widget, or null.
    static CWnd* FromWidget(const QWidget* widget);
    static CWnd* FromHandle(HWND hwnd);
    HWND GetSafeHwnd() const { return m_hwnd; }
    bool IsWindow() const { return m_widget != nullptr; }

    // Makes this object the widget's CWnd (a widget can have one at a time: a later attach takes over,
    // and the earlier one comes back when the later detaches). False when this object has a widget.
    bool Attach(QWidget* widget);
    QWidget* Detach();
    // Attaches this object to the parent's control of that id (the suite's own control classes).
    bool SubclassDlgItem(int id, CWnd* parent);
    // Destroys the widget; WM_DESTROY first, PostNcDestroy last (which may delete this object).
    virtual bool DestroyWindow();

    // --- Identity and relatives ---
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int id) const;
    template <class T> T* GetDlgItemAs(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
    // The CWnd of the window that contains this one (a dialog, frame or top-level window).
    CWnd* GetTopLevelParent() const;

    // --- Text and state ---
    virtual void SetWindowText(std::wstring_view text);
    virtual std::wstring GetWindowText() const;
    int GetWindowTextLength() const { return int(GetWindowText().size()); }
    void SetDlgItemText(int id, std::wstring_view text);
    std::wstring GetDlgItemText(int id) const;
    UINT GetDlgItemInt(int id, bool* translated = nullptr, bool isSigned = true) const;
    void SetDlgItemInt(int id, int value, bool isSigned = true);
    void CheckDlgButton(int id, int check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int first, int last, int check);

    bool ShowWindow(int command);
    bool IsWindowVisible() const;
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    bool IsIconic() const;
    bool IsZoomed() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    DWORD GetStyle() const;
    bool ModifyStyle(DWORD remove, DWORD add);

    // --- Geometry (pixels) ---
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const CRect& rect, bool repaint = true);
    void GetWindowRect(CRect* rect) const; // screen coordinates
    void GetClientRect(CRect* rect) const;
    void ScreenToClient(CRect* rect) const;
    void ClientToScreen(CRect* rect) const;
    void ClientToScreen(CPoint* point) const;
    bool GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    bool SetWindowPlacement(const WINDOWPLACEMENT* placement);
    void Invalidate(bool erase = true);
    // Only the rectangle (client pixels) is painted again; null: the whole window.
    void InvalidateRect(const CRect* rect, bool erase = true);
    void UpdateWindow();
    void BringWindowToTop();

    // --- Messages ---
    // On the GUI thread the handler runs at once; from another thread the call waits for it.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);
    int MessageBox(std::wstring_view text, std::wstring_view caption = {}, UINT type = MB_OK);

    // Dispatches a message to the handlers; override to see every message.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called for key and mouse-button messages before they reach their window, from the window up to
    // its top-level window; true consumes the message.
    virtual bool PreTranslateMessage(MSG& msg);

    // Acts as a click on the child control with that id: a button changes state as clicked and its
    // parent gets BN_CLICKED; without such a control the window gets the command. Throws
    // std::logic_error when the control is disabled (a script pressing what a person could not).
    void PressButton(int id);

    // Sends the message to every child window wrapper (and their children when deep).
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, bool deep = true);
    // The buttons among the children take the states the target's update handlers give their ids;
    // a button without such a handler is left alone unless disableIfNoHandler.
    void UpdateDialogControls(CCmdTarget* target, bool disableIfNoHandler);

    // Sends the parent WM_COMMAND with this control's id and the notification code.
    void NotifyParent(UINT code);
    // Sends the parent WM_NOTIFY with the record (its header is filled here); returns the answer.
    LRESULT NotifyParent(NMHDR& header, int code);

    // Paints the window through OnPaint (called by the widgets that the suite's code draws).
    void RenderPaint(CDC& dc) { OnPaint(dc); }

    // The widget that receives this control's keys, when it is not widget() (an editable combo box).
    virtual QWidget* inputWidget() const;

    // The font of the widget, and a font for it (kept by the caller while the window uses it).
    CFont* GetFont() const;
    void SetFont(CFont* font, bool redraw = true);

protected:
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled now.
    LRESULT Default();

    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnSetFocus(CWnd* previous);
    // The widget lost the keyboard focus.
    virtual void OnKillFocus(CWnd* next);
    virtual void OnClose();
    virtual void OnDestroy();
    // After the window is gone; frames that delete themselves do it here.
    virtual void PostNcDestroy();
    // Painting of widgets that the layer draws through the suite's code (views, custom controls).
    virtual void OnPaint(CDC& dc);

    // Called when a widget is attached and before it is detached; controls connect their signals here.
    virtual void OnAttach();
    virtual void OnDetach();
    // Key presses in a pop-up of this window's own (a combo box's dropped list) come to it as
    // WM_KEYDOWN first, as on Windows, where such a list never takes the focus; what the window
    // passes on reaches the pop-up. Called from OnAttach.
    void routeKeysFrom(QWidget* popup);

    // Handlers for messages by number (the suite's ON_MESSAGE), control notifications
    // (ON_BN_CLICKED, ON_EN_CHANGE, ON_CBN_SELCHANGE, ...) and WM_NOTIFY codes (ON_NOTIFY).
    // BN_CLICKED of a button is its command and routes like one (onCommand). A later handler of a
    // message (a derived class's) takes the place of an earlier one.
    void onMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
    void onControl(int id, UINT code, std::function<void()> handler);
    void onNotify(int id, int code, std::function<void(NMHDR&, LRESULT&)> handler);

    // A child wrapper this window owns (the controls of its template).
    CWnd* adoptChild(std::unique_ptr<CWnd> child);
    void releaseChildren();

public:
    // Pasted text goes into a one-line edit character by character as if typed, through OnChar, so
    // that a class's filter refuses the same characters either way (a line break ends it). False
    // when the widget is no writable one-line edit.
    bool PasteAsTyped(const QString& text);

    // For the template builder (internal): adopts a control wrapper and returns it.
    CWnd* adoptChildForBuilder(std::unique_ptr<CWnd> child) { return adoptChild(std::move(child)); }

protected:
    // Creates a control's widget as a child of parent (rect in pixels) and attaches this object.
    bool CreateControl(ControlKind kind, DWORD style, std::wstring_view text, const CRect& rect, CWnd* parent,
                       int id);

    DWORD m_style = 0; // style bits kept beside the widget's own state

private:
    class Bridge;
    friend class Bridge;
    friend class GuiThread;
    friend class ControlFactory;

    struct Dispatch {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool passed = false;
    };
    struct MessageEntry {
        UINT message;
        std::function<LRESULT(WPARAM, LPARAM)> handler;
    };
    struct ControlEntry {
        int id;
        UINT code;
        std::function<void()> handler;
    };
    struct NotifyEntry {
        int id;
        int code;
        std::function<void(NMHDR&, LRESULT&)> handler;
    };

    // Runs a message that came from a Qt event; true when the widget should still get the event.
    bool dispatchEvent(UINT message, WPARAM wParam, LPARAM lParam);
    void widgetDestroyed(QWidget* widget);
    void detachWidget(bool widgetAlive);
    // WM_DESTROY to this window, at most once while it holds its widget.
    void sendDestroy();
    void suspend(); // another CWnd took the widget over
    void resume();  // and gave it back
    void synthesizeKey(UINT vk);
    void synthesizeChar(UINT ch);

    QPointer<QWidget> m_widget;
    HWND m_hwnd = nullptr;
    CWnd* m_previousOwner = nullptr;
    std::unique_ptr<Bridge> m_bridge;
    std::vector<Dispatch*> m_dispatch; // Qt events being handled, innermost last
    std::vector<MSG> m_current;        // messages being handled, innermost last
    // Cleared when the object dies: a handler may destroy a window that deletes itself (PostNcDestroy),
    // and the message loop that called it must not touch the object afterwards.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_synthesizing = false;
    bool m_closing = false;
    bool m_suspended = false;
    bool m_destroySent = false;
    std::vector<MessageEntry> m_messages;
    std::vector<ControlEntry> m_controls;
    std::vector<NotifyEntry> m_notifies;
    std::vector<std::unique_ptr<CWnd>> m_children;
    mutable std::unique_ptr<CFont> m_font;
};

} // namespace platform::ui
