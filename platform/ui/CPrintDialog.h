#pragma once

// The print dialog for the application's printer (one per process, so that the print setup's
// choices last), and the drawing surface for what is printed. With the test hook installed the
// dialog is answered by the hook, and IDOK prints into the PDF file it names. A file that exists is
// replaced only when the user answers Yes to the question; No brings the dialog back (the hook is
// asked again). GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CDC.h"
#include "platform/ui/UiDefs.h"

#include <memory>

class QPrinter;

namespace platform::ui {

class CWnd;

constexpr DWORD PD_ALLPAGES = 0x0;
constexpr DWORD PD_SELECTION = 0x1;
constexpr DWORD PD_PAGENUMS = 0x2;
constexpr DWORD PD_NOSELECTION = 0x4;
constexpr DWORD PD_NOPAGENUMS = 0x8;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x100000;

// The sheet a job prints on: as chosen in the dialog, or turned the way the printout needs.
enum class PageOrientation { Chosen, Portrait, Landscape };

class ORVANTA_EXPORT CPrintDialog {
public:
    explicit CPrintDialog(bool printSetupOnly, DWORD flags = PD_ALLPAGES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE,
                          CWnd* parent = nullptr);
    virtual ~CPrintDialog() = default;

    // IDOK or IDCANCEL.
    virtual std::intptr_t DoModal();

    // A surface on a printer of its own with the chosen printer's settings, released with it;
    // StartDoc begins the document. The dialog always offers printing to a PDF file
    // (PD_HIDEPRINTTOFILE is not followed).
    std::unique_ptr<CDC> CreatePrinterDC();
    void SetPageRange(UINT minimum, UINT maximum);
    UINT GetFromPage() const;
    UINT GetToPage() const;
    bool PrintAll() const;
    // True when the user chose to print the selection (offered with PD_SELECTION).
    bool PrintSelection() const;
    // A test's modal hook sets this in the request's flags to choose the selection.
    static constexpr UINT kChooseSelection = 0x100;

    // The orientation of the jobs started from this dialog. Only the job's own printer is turned:
    // the application printer keeps what the user chose, for the printouts after this one.
    void SetOrientation(PageOrientation orientation) { m_orientation = orientation; }
    PageOrientation GetOrientation() const { return m_orientation; }
    // Turns printer as this dialog's jobs are turned.
    void applyOrientation(QPrinter& printer) const;

    // The width in inches that an upright sheet of the chosen paper can print across.
    static double uprightPrintableInches();

    // The process's printer, created on first use and kept by the QApplication.
    static QPrinter& applicationPrinter();

    DWORD m_flags;

private:
    bool m_setupOnly;
    CWnd* m_parent;
    UINT m_minPage = 1;
    UINT m_maxPage = 0xFFFF;
    PageOrientation m_orientation = PageOrientation::Chosen;
};

} // namespace platform::ui
