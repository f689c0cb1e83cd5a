#include "platform/ui/CPrintDialog.h"

#include "platform/system/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/UserLanguage.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <stdexcept>
#include <string>

namespace platform::ui {

namespace {

// Keeps the printer for the life of the QApplication.
class PrinterHolder : public QObject {
public:
    explicit PrinterHolder(QObject* parent) : QObject(parent), printer(QPrinter::HighResolution) {}
    QPrinter printer;
};

constexpr unsigned kReplaceFileString = 9; // this layer's string table

// Asks whether the existing file is to be replaced.
bool replaceFile(const QString& file) {
    QString question = QString::fromStdWString(resources::loadString("platform_ui", kReplaceFileString));
    question.replace(QStringLiteral("%1"), QDir::toNativeSeparators(file));
    return AfxMessageBox(question.toStdWString(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// True unless the job would write over an existing file and the user does not want it replaced.
bool mayReplaceOutputFile(const QPrinter& printer) {
    const QString file = printer.outputFileName();
    return printer.outputFormat() != QPrinter::PdfFormat || file.isEmpty() || !QFileInfo::exists(file) ||
           replaceFile(file);
}

// The dialog's Print asks this layer's question, in the user's language, before a file is replaced,
// instead of the dialog's own: a No keeps the dialog open for another choice. Any other file goes
// through the dialog's own checks. A dialog without those parts keeps its own behaviour.
void askBeforeReplacing(QPrintDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!buttons || !fileName || dialog.metaObject()->indexOfMethod("_q_checkFields()") < 0 ||
        !QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, nullptr))
        return;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, fileName] {
        if (fileName->isEnabled() && QFileInfo::exists(fileName->text())) {
            // Replacing: the dialog's own check would ask again.
            if (replaceFile(fileName->text()))
                dialog.QPrintDialog::accept();
            return;
        }
        QMetaObject::invokeMethod(&dialog, "_q_checkFields");
    });
}

// The file name's completer pops up over the dialog while a path is typed, and the next click only
// closes it: a click on Print would do nothing. Paths are typed or chosen with the dialog's button.
void withoutFileNameCompleter(QPrintDialog& dialog) {
    if (auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
        fileName->setCompleter(nullptr);
}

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
        for (int round = 0;; ++round) {
            ModalRequest request;
            request.kind = ModalKind::PrintDialog;
            request.flags = m_setupOnly ? 1 : 0;
            request.path = printer.outputFileName().toStdWString();
            request.round = round;
            const int answer = callModalHook(request);
            if (answer != IDOK)
                return IDCANCEL;
            if (!request.path.empty()) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(QString::fromStdWString(request.path));
            }
            printer.setPrintRange(request.flags & kChooseSelection ? QPrinter::Selection : QPrinter::AllPages);
            if (m_setupOnly || mayReplaceOutputFile(printer))
                return IDOK;
            if (round + 1 >= kMaxRounds)
                throw std::logic_error("the print dialog was answered with a file not to be replaced too often");
        }
    }
    QWidget* parent =
        m_parent && m_parent->GetTopLevelParent() ? m_parent->GetTopLevelParent()->widget() : nullptr;
    if (!parent && AfxGetMainWnd())
        parent = AfxGetMainWnd()->widget();
    useUserLanguageInQtDialogs();
    QPrintDialog dialog(&printer, parent);
    withoutFileNameCompleter(dialog);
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
    // The dialog proposes the last file printed to: a file is replaced only when the user says so.
    if (!m_setupOnly)
        askBeforeReplacing(dialog);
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
    applyOrientation(*printer);
    printer->setCopyCount(settings.copyCount());
    printer->setCollateCopies(settings.collateCopies());
    printer->setColorMode(settings.colorMode());
    printer->setDuplex(settings.duplex());
    printer->setFullPage(settings.fullPage());
    printer->setPrintRange(settings.printRange());
    printer->setFromTo(settings.fromPage(), settings.toPage());
    return std::make_unique<CDC>(std::unique_ptr<QPagedPaintDevice>(std::move(printer)));
}

void CPrintDialog::applyOrientation(QPrinter& printer) const {
    if (m_orientation != PageOrientation::Chosen)
        printer.setPageOrientation(m_orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                                : QPageLayout::Portrait);
}

double CPrintDialog::uprightPrintableInches() {
    QPageLayout upright = applicationPrinter().pageLayout();
    upright.setOrientation(QPageLayout::Portrait);
    return upright.paintRect(QPageLayout::Inch).width();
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
