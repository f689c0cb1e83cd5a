#include "platform/ui/CPrintDialog.h"

#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/ModalHook.h"

#include <QApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace platform::ui {

namespace {

// Keeps the printer for the life of the QApplication.
class PrinterHolder : public QObject {
public:
    explicit PrinterHolder(QObject* parent) : QObject(parent), printer(QPrinter::HighResolution) {}
    QPrinter printer;
};

} // namespace

CPrintDialog::CPrintDialog(bool printSetupOnly, DWORD flags, CWnd* parent)
    : m_flags(flags), m_setupOnly(printSetupOnly), m_parent(parent) {}

QPrinter& CPrintDialog::applicationPrinter() {
    static QPointer<PrinterHolder> holder;
    if (!holder)
        holder = new PrinterHolder(qApp);
    return holder->printer;
}

std::intptr_t CPrintDialog::DoModal() {
    QPrinter& printer = applicationPrinter();
    printer.setFromTo(0, 0);
    if (hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::PrintDialog;
        request.flags = m_setupOnly ? 1 : 0;
        request.path = printer.outputFileName().toStdWString();
        const int answer = callModalHook(request);
        if (answer != IDOK)
            return IDCANCEL;
        if (!request.path.empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdWString(request.path));
        }
        printer.setPrintRange(request.flags & kChooseSelection ? QPrinter::Selection : QPrinter::AllPages);
        return IDOK;
    }
    QWidget* parent =
        m_parent && m_parent->GetTopLevelParent() ? m_parent->GetTopLevelParent()->widget() : nullptr;
    if (!parent && AfxGetMainWnd())
        parent = AfxGetMainWnd()->widget();
    QPrintDialog dialog(&printer, parent);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
    if (!(m_flags & PD_NOPAGENUMS))
        options |= QAbstractPrintDialog::PrintPageRange;
    if (!(m_flags & PD_NOSELECTION) && (m_flags & PD_SELECTION))
        options |= QAbstractPrintDialog::PrintSelection;
    // Printing to a PDF file is always offered: on a machine without a printer it is the only way
    // to print, and without it the list of printers would be empty.
    options |= QAbstractPrintDialog::PrintToFile;
    dialog.setOptions(options);
    if (m_maxPage != 0xFFFF)
        dialog.setMinMax(int(m_minPage), int(m_maxPage));
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

std::unique_ptr<CDC> CPrintDialog::CreatePrinterDC() {
    // Each job prints on a printer of its own with the application printer's settings, released with
    // the surface: a job that failed or still runs leaves the application printer free to be set up.
    const QPrinter& settings = applicationPrinter();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The file name first: setting it switches the format by itself (an empty name to the native
    // printer), and a PDF job that lost its name must fail to start, not print nowhere.
    printer->setOutputFileName(settings.outputFileName());
    printer->setOutputFormat(settings.outputFormat());
    if (settings.outputFormat() == QPrinter::NativeFormat)
        printer->setPrinterName(settings.printerName());
    printer->setPageLayout(settings.pageLayout());
    printer->setCopyCount(settings.copyCount());
    printer->setCollateCopies(settings.collateCopies());
    printer->setColorMode(settings.colorMode());
    printer->setDuplex(settings.duplex());
    printer->setFullPage(settings.fullPage());
    printer->setPrintRange(settings.printRange());
    printer->setFromTo(settings.fromPage(), settings.toPage());
    return std::make_unique<CDC>(std::unique_ptr<QPagedPaintDevice>(std::move(printer)));
}

void CPrintDialog::SetPageRange(UINT minimum, UINT maximum) {
    m_minPage = minimum;
    m_maxPage = maximum;
}

bool CPrintDialog::PrintSelection() const {
    return applicationPrinter().printRange() == QPrinter::Selection;
}

UINT CPrintDialog::GetFromPage() const {
    const int from = applicationPrinter().fromPage();
    return from > 0 ? UINT(from) : m_minPage;
}

UINT CPrintDialog::GetToPage() const {
    const int to = applicationPrinter().toPage();
    return to > 0 ? UINT(to) : m_maxPage;
}

bool CPrintDialog::PrintAll() const {
    return applicationPrinter().fromPage() == 0;
}

} // namespace platform::ui
