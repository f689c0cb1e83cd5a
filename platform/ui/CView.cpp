#include "platform/ui/CView.h"

#include "platform/ui/CDC.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/ControlWidgets.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ModalHook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace platform::ui {

bool CView::Create(CWnd* parentFrame, int id, DWORD style, const CRect& rect) {
    if (widget() || !parentFrame)
        return false;
    auto* frame = dynamic_cast<CFrameWnd*>(parentFrame);
    QWidget* parent = frame && frame->viewArea() ? frame->viewArea() : parentFrame->widget();
    if (!parent)
        return false;
    QWidget* view = createViewWidget(parent);
    view->setProperty("orvantaCtrlId", id);
    m_style = style;
    if (!rect.IsRectEmpty())
        view->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    else if (id == AFX_IDW_PANE_FIRST)
        view->setGeometry(parent->rect());
    view->setHidden(!(style & WS_VISIBLE));
    Attach(view);
    return true;
}

QWidget* CView::createViewWidget(QWidget* parent) {
    auto* view = new PaintWidget(parent);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setAutoFillBackground(true);
    return view;
}

namespace {

// Whether the focus is in the editor of a list's item (a label being edited), which Escape ends:
// such an editor lives inside the list.
bool editingAnItem() {
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus ? focus->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(w))
            return true;
    }
    return false;
}

} // namespace

bool CView::PreTranslateMessage(MSG& msg) {
    // A dropped list or menu and an item's editor take their own Escape; the controls that end an
    // edit on it (grids' in-place editors) see it before the view does.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && !QApplication::activePopupWidget() &&
        !editingAnItem() && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        if (cancel && cancel->IsWindowVisible()) {
            // A greyed Cancel (a save running, say) takes the key and does nothing, as a click.
            if (cancel->IsWindowEnabled())
                PressButton(IDCANCEL);
            return true;
        }
        if (ClosesOnEscape()) {
            // Posted: the frame deletes this view with itself, which must not happen inside its key.
            if (CFrameWnd* frame = GetParentFrame())
                frame->PostMessage(WM_CLOSE, 0, 0);
            return true;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* parent = GetParent(); parent; parent = parent->GetParent()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(parent))
            return frame;
    }
    return nullptr;
}

void CView::OnActivateView(bool activate, CView* activated, CView*) {
    if (activate && activated == this && widget() && widget()->isVisible())
        SetFocus();
}

void CView::OnPaint(CDC& dc) {
    OnPrepareDC(&dc, nullptr);
    OnDraw(&dc);
}

void CView::OnPrepareDC(CDC*, CPrintInfo* info) {
    if (info && info->GetMaxPage() == 0xFFFF)
        info->m_bContinuePrinting = info->m_nCurPage == 1;
}

bool CView::DoPreparePrinting(CPrintInfo* info) {
    if (!info)
        return false;
    if (info->m_bPreview)
        return true;
    info->m_pPD->SetPageRange(info->GetMinPage(), info->GetMaxPage());
    return info->m_pPD->DoModal() == IDOK;
}

void CView::printPages(CDC& dc, CPrintInfo& info) {
    OnBeginPrinting(&dc, &info);
    const UINT last = info.GetMaxPage() == 0xFFFF ? 0xFFFF : info.GetToPage();
    for (UINT page = info.GetFromPage(); page <= last; ++page) {
        info.m_nCurPage = page;
        OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting)
            break;
        dc.StartPage();
        CRect draw(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        dc.DPtoLP(&draw);
        info.m_rectDraw = draw;
        OnPrint(&dc, &info);
        dc.EndPage();
    }
    OnEndPrinting(&dc, &info);
}

void CView::OnFilePrint() {
    CPrintInfo info;
    if (!OnPreparePrinting(&info))
        return;
    std::unique_ptr<CDC> dc = info.m_pPD->CreatePrinterDC();
    const std::wstring title = GetParentFrame() ? GetParentFrame()->GetWindowText() : std::wstring();
    if (dc->StartDoc(title) <= 0)
        return;
    try {
        printPages(*dc, info);
    } catch (...) {
        dc->AbortDoc();
        throw;
    }
    dc->EndDoc();
}

void CView::OnFilePrintPreview() {
    CPrintInfo info;
    info.m_bPreview = true;
    if (!OnPreparePrinting(&info))
        return;
    QPrinter& printer = CPrintDialog::applicationPrinter();
    // The preview draws on the application printer: it leaves it as it found it for the next job.
    struct Restore {
        QPrinter& printer;
        const QPageLayout layout = printer.pageLayout();
        const QPrinter::OutputFormat format = printer.outputFormat();
        const QString file = printer.outputFileName();
        ~Restore() {
            printer.setOutputFileName(file);
            printer.setOutputFormat(format);
            printer.setPageLayout(layout);
        }
    } restore{printer};
    info.m_pPD->applyOrientation(printer);
    if (hasModalHook()) {
        // Headless: the preview's pages go into the PDF file the hook names.
        ModalRequest request;
        request.kind = ModalKind::PrintDialog;
        request.flags = 2;
        if (callModalHook(request) != IDOK || request.path.empty())
            return;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdWString(request.path));
        CDC dc(printer);
        if (dc.StartDoc(L"") > 0) {
            printPages(dc, info);
            dc.EndDoc();
        }
        return;
    }
    QPrintPreviewDialog preview(&printer, GetTopLevelParent() ? GetTopLevelParent()->widget() : nullptr);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this, &info](QPrinter* target) {
                         CDC dc(*target);
                         if (dc.StartDoc(L"") > 0) {
                             info.m_bContinuePrinting = true;
                             printPages(dc, info);
                             dc.EndDoc();
                         }
                     });
    preview.exec();
}

} // namespace platform::ui
