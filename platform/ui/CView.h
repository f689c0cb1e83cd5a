#pragma once

// A view: the window in the middle of a frame that draws itself (OnDraw, in pixels on screen) and
// prints itself: OnFilePrint runs OnPreparePrinting (the print dialog), then OnBeginPrinting, for each
// page OnPrepareDC and OnPrint (which draws with OnDraw by default), then OnEndPrinting. Views map
// ID_FILE_PRINT and ID_FILE_PRINT_PREVIEW to OnFilePrint and OnFilePrintPreview when they print.

#include "platform/ui/CWnd.h"

namespace platform::ui {

class CFrameWnd;
struct CPrintInfo;

class ORVANTA_EXPORT CView : public CWnd {
public:
    // A child of the frame's view area; the view with id AFX_IDW_PANE_FIRST fills it.
    static constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
    virtual bool Create(CWnd* parentFrame, int id = AFX_IDW_PANE_FIRST, DWORD style = kViewStyle,
                        const CRect& rect = {});
    CFrameWnd* GetParentFrame() const;

    virtual void OnInitialUpdate() {}
    virtual void OnDraw(CDC*) {}
    virtual void OnActivateView(bool activate, CView* activated, CView* deactivated);

    virtual bool OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
    // Runs the print dialog (not for a preview); false when the user cancelled.
    bool DoPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC*, CPrintInfo*) {}
    // Before each page (and each screen paint, info null): a document of unknown length prints one page.
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
    virtual void OnEndPrinting(CDC*, CPrintInfo*) {}

    void OnFilePrint();
    void OnFilePrintPreview();

    // Escape anywhere in the view presses its Cancel button (IDCANCEL), as in a dialog, while that
    // button is shown and enabled. A view that has none shown closes its frame as the title bar's
    // close does when ClosesOnEscape says so, and keeps the key otherwise.
    bool PreTranslateMessage(MSG& msg) override;

protected:
    // Whether Escape closes the frame of a view without a Cancel button (settings and service
    // windows do; a group window or a report does not).
    virtual bool ClosesOnEscape() const { return false; }
    void OnPaint(CDC& dc) override;
    // The widget of the view (drawn through OnPaint); list views make their own.
    virtual QWidget* createViewWidget(QWidget* parent);

private:
    void printPages(CDC& dc, CPrintInfo& info);
};

} // namespace platform::ui
