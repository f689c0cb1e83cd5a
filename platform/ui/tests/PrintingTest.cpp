// Printing as a user meets it: the print dialog, a job that cannot start, and the application
// printer between jobs.
#include "platform/ui/CDC.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CView.h"
#include "platform/ui/ModalHook.h"
#include "platform/system/Resources.h"
#include "platform/ui/tests/ChildProcess.h"
#include "platform/ui/tests/PdfText.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace platform::ui {
namespace {

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        printer().setOutputFormat(QPrinter::PdfFormat);
    }
    void TearDown() override {
        printer().setOutputFileName({});
        printer().setPageOrientation(QPageLayout::Portrait);
        resources::setLanguageOverride("");
    }
    static QPrinter& printer() { return CPrintDialog::applicationPrinter(); }
    QString file(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    QTemporaryDir folder;
};

TEST_F(PrintingTest, EveryPrintDialogOffersPrintingToAPdfFile) {
    for (DWORD flags : {DWORD(PD_ALLPAGES | PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE), DWORD(0)}) {
        SCOPED_TRACE(flags);
        bool shown = false;
        bool offersFile = false;
        // The dialog runs its own loop: look at it from there, then close it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            offersFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
            dialog->reject();
        });
        CPrintDialog dialog(false, flags);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(offersFile);
    }
}

TEST_F(PrintingTest, APrintThatCannotStartTellsTheUser) {
    printer().setOutputFileName(file("missing folder/page.pdf"));
    std::vector<std::wstring> told;
    ScopedModalHook hook([&](ModalRequest& request) {
        if (request.kind == ModalKind::MessageBox)
            told.push_back(request.text);
        return IDOK;
    });
    CPrintDialog dialog(false);
    std::unique_ptr<CDC> dc = dialog.CreatePrinterDC();
    EXPECT_LE(dc->StartDoc(L"Test Page"), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"could not be printed"), std::wstring::npos);
}

// A job that came to nothing (its file gone by the end, say) says so, instead of closing as if it
// had printed.
TEST_F(PrintingTest, APrintThatDoesNotComeOutTellsTheUser) {
    printer().setOutputFileName(file("gone.pdf"));
    std::vector<std::wstring> told;
    ScopedModalHook hook([&](ModalRequest& request) {
        if (request.kind == ModalKind::MessageBox)
            told.push_back(request.text);
        return IDOK;
    });
    CPrintDialog dialog(false);
    std::unique_ptr<CDC> dc = dialog.CreatePrinterDC();
    ASSERT_GT(dc->StartDoc(L"Test Page"), 0);
    dc->StartPage();
    dc->TextOut(10, 10, L"page");
    dc->EndPage();
    QFile::remove(file("gone.pdf"));
    EXPECT_LE(dc->EndDoc(), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"not printed to the end"), std::wstring::npos);
    EXPECT_NE(told[0].find(L"gone.pdf"), std::wstring::npos);

    // A job that comes out says nothing.
    told.clear();
    std::unique_ptr<CDC> again = dialog.CreatePrinterDC();
    ASSERT_GT(again->StartDoc(L"Test Page"), 0);
    again->StartPage();
    again->TextOut(10, 10, L"page");
    again->EndPage();
    EXPECT_GT(again->EndDoc(), 0);
    EXPECT_TRUE(told.empty());
}

// A print server of the test's own, on a socket in its own folder, with two printers that print
// nowhere: "Taking" takes jobs, "Refusing" refuses them. This thread's print system calls go to it
// while it lives.
class PrintServer {
public:
    PrintServer() {
        if (!m_folder.isValid())
            return;
        // The server's helpers run as another user, who must reach the folder.
        QFile::setPermissions(m_folder.path(), QFile::permissions(m_folder.path()) | QFile::ReadOther | QFile::ExeOther);
        const QString root = m_folder.path();
        for (const char* sub : {"spool", "cache", "state", "log"})
            QDir(root).mkdir(QString::fromLatin1(sub));
        write("cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                                     "/cache\nStateDir " + root + "/state\nErrorLog " + root +
                                     "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                                     "/log/page_log\nFileDevice Yes\n");
        write("cupsd.conf", "Listen " + socket() + "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                            "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
        write("printers.conf", "<Printer Taking>\nState Idle\nAccepting Yes\nDeviceURI file:///dev/null\n</Printer>\n"
                               "<Printer Refusing>\nState Idle\nAccepting No\nDeviceURI file:///dev/null\n</Printer>\n");
        // Where Debian puts it, for a user whose PATH leaves out the system's own programs.
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
        if (cupsd.isEmpty())
            return;
        // Spawned, not forked: a fork of this process, which runs threads, is what ThreadSanitizer
        // refuses to follow.
        m_server.emplace(cupsd.toStdString(), std::vector<std::string>{"-f", "-c", (root + "/cupsd.conf").toStdString(),
                                                                       "-s", (root + "/cups-files.conf").toStdString()});
        if (!m_server->started())
            return;
        cupsSetServer(socket().toUtf8().constData());
        // Until the server answers with its printers (or ends).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_server->running() && std::chrono::steady_clock::now() < deadline) {
            cups_dest_t* destinations = nullptr;
            const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinations);
            cupsFreeDests(count, destinations);
            if (count == 2) {
                m_ready = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~PrintServer() {
        cupsSetServer(nullptr);
        m_server.reset();
    }
    bool ready() const { return m_ready; }
    // What the server said, for a test that failed.
    QString log() const {
        QFile file(m_folder.filePath(QStringLiteral("log/error_log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString socket() const { return m_folder.filePath(QStringLiteral("socket")); }
    void write(const char* name, const QString& text) {
        QFile file(m_folder.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/cups-XXXXXX")}; // a socket's path is short
    std::optional<childprocess::Background> m_server;
    bool m_ready = false;
};

// A job the printer refuses says so, in the user's language, with the printer's name and the print
// system's reason; a job the printer takes says nothing.
TEST_F(PrintingTest, AJobThePrinterRefusesTellsTheUserWhy) {
    PrintServer server;
    ASSERT_TRUE(server.ready()) << "no print server:\n" << server.log().toStdString();
    std::vector<std::wstring> told;
    ScopedModalHook hook([&](ModalRequest& request) {
        if (request.kind == ModalKind::MessageBox)
            told.push_back(request.text);
        return IDOK;
    });
    auto print = [&](const char* printerName) {
        printer().setOutputFormat(QPrinter::NativeFormat);
        printer().setPrinterName(QString::fromLatin1(printerName));
        CPrintDialog dialog(false);
        std::unique_ptr<CDC> dc = dialog.CreatePrinterDC();
        if (dc->StartDoc(L"Test Page") <= 0)
            return -2;
        dc->StartPage();
        dc->TextOut(10, 10, L"page");
        dc->EndPage();
        return dc->EndDoc();
    };
    const struct {
        const char* language;
        const wchar_t* text;
    } kLanguages[] = {{"en", L"did not take it"}, {"ru", L"не принял"}, {"fr", L"ne l'a pas accepté"}};
    for (const auto& language : kLanguages) {
        SCOPED_TRACE(language.language);
        resources::setLanguageOverride(language.language);
        told.clear();
        EXPECT_EQ(print("Refusing"), -1);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(language.text), std::wstring::npos);
        // The printer's name, and the print system's reason, which names it again (in its own words:
        // the server speaks the language of the process's locale).
        const QString text = QString::fromStdWString(told[0]);
        EXPECT_EQ(text.count(QStringLiteral("Refusing")), 2) << text.toStdString();
    }

    told.clear();
    EXPECT_GT(print("Taking"), 0);
    EXPECT_TRUE(told.empty()) << (told.empty() ? "" : QString::fromStdWString(told[0]).toStdString());
}

TEST_F(PrintingTest, EachJobLeavesTheApplicationPrinterFree) {
    printer().setOutputFileName(file("first.pdf"));
    CPrintDialog dialog(false);
    std::unique_ptr<CDC> first = dialog.CreatePrinterDC();
    ASSERT_GT(first->StartDoc(L"First"), 0);
    first->StartPage();
    first->TextOut(10, 10, L"first");

    // While a job runs, Print Setup can still change the printer; the running job keeps its own.
    printer().setOutputFileName(file("second.pdf"));
    EXPECT_EQ(printer().outputFileName(), file("second.pdf"));
    EXPECT_NE(printer().printerState(), QPrinter::Active);
    first->AbortDoc();
    first.reset();

    std::unique_ptr<CDC> second = dialog.CreatePrinterDC();
    ASSERT_GT(second->StartDoc(L"Second"), 0);
    second->StartPage();
    second->TextOut(10, 10, L"second");
    second->EndPage();
    EXPECT_GT(second->EndDoc(), 0);
    EXPECT_GT(QFileInfo(file("second.pdf")).size(), 0);
}

// A view of one page, printed through File > Print.
class PageView : public CView {
public:
    bool OnPreparePrinting(CPrintInfo* info) override {
        info->SetMaxPage(1);
        return DoPreparePrinting(info);
    }
    void OnDraw(CDC*) override {}
    void OnPrint(CDC* dc, CPrintInfo*) override { dc->TextOut(10, 10, L"printed page"); }
};

// Chooses "Print to File (PDF)" in the print dialog the user sees, with that file name, and prints.
bool printToFileFromDialog(const QString& path) {
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!printers || !name) {
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(printers->count() - 1); // the last entry prints to a PDF file
        name->setText(path);
        chosen = true;
        dialog->accept();
    });
    auto* frame = new CFrameWnd();
    if (!frame->LoadFrame(9999))
        return false;
    PageView view;
    view.Create(frame);
    view.OnFilePrint();
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return chosen;
}

TEST_F(PrintingTest, PrintingToAPdfFileChosenInTheDialogWritesIt) {
    printer().setOutputFormat(QPrinter::NativeFormat);
    ASSERT_TRUE(printToFileFromDialog(file("report.pdf")));
    EXPECT_GT(QFileInfo(file("report.pdf")).size(), 0);
}

TEST_F(PrintingTest, AJobTurnsItsOwnSheetsAndLeavesTheApplicationPrinterAsItFoundIt) {
    const struct {
        QPageLayout::Orientation chosen; // as the user left the application printer
        PageOrientation job;
        bool wide;
    } cases[] = {{QPageLayout::Portrait, PageOrientation::Landscape, true},
                 {QPageLayout::Portrait, PageOrientation::Chosen, false},
                 {QPageLayout::Landscape, PageOrientation::Portrait, false},
                 {QPageLayout::Landscape, PageOrientation::Chosen, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.job));
        printer().setPageOrientation(c.chosen);
        printer().setOutputFileName(file("turned.pdf"));
        CPrintDialog dialog(false);
        dialog.SetOrientation(c.job);
        std::unique_ptr<CDC> dc = dialog.CreatePrinterDC();
        EXPECT_EQ(dc->GetDeviceCaps(HORZRES) > dc->GetDeviceCaps(VERTRES), c.wide);
        EXPECT_EQ(printer().pageLayout().orientation(), c.chosen);
    }
}

// A page that asks for landscape sheets.
class SidewaysView : public PageView {
public:
    bool OnPreparePrinting(CPrintInfo* info) override {
        info->m_pPD->SetOrientation(PageOrientation::Landscape);
        return PageView::OnPreparePrinting(info);
    }
};

TEST_F(PrintingTest, APreviewTurnsItsSheetsAndLeavesTheApplicationPrinterAsItFoundIt) {
    printer().setPageOrientation(QPageLayout::Portrait);
    printer().setOutputFileName(file("chosen.pdf"));
    auto* frame = new CFrameWnd();
    ASSERT_TRUE(frame->LoadFrame(9999));
    SidewaysView view;
    view.Create(frame);
    {
        ScopedModalHook hook([&](ModalRequest& request) {
            request.path = file("preview.pdf").toStdWString();
            return IDOK;
        });
        view.OnFilePrintPreview();
    }
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<pdftext::Sheet> sheets = pdftext::sheets(file("preview.pdf").toStdString());
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_GT(sheets[0].width, sheets[0].height);
    EXPECT_EQ(printer().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer().outputFileName(), file("chosen.pdf"));
}

TEST_F(PrintingTest, PrintingToAFileThatExistsAsksBeforeReplacingIt) {
    const struct {
        const char* language;
        bool exists;
        int answer;
        const wchar_t* question; // empty: nothing asked
    } cases[] = {{"en", true, IDYES, L"already exists.\nReplace it?"},
                 {"en", true, IDNO, L"already exists.\nReplace it?"},
                 {"ru", true, IDNO, L"уже существует.\nЗаменить его?"},
                 {"fr", true, IDYES, L"existe déjà.\nVoulez-vous le remplacer ?"},
                 {"en", false, IDNO, L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.exists ? " exists " : " new ") + std::to_string(c.answer));
        resources::setLanguageOverride(c.language);
        const QString path = file("last report.pdf");
        QFile::remove(path);
        if (c.exists) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the last report");
        }
        // The dialog proposes the last file printed to; after a No the user cancels it.
        int dialogs = 0;
        std::vector<ModalRequest> asked;
        ScopedModalHook hook([&](ModalRequest& request) {
            if (request.kind == ModalKind::MessageBox) {
                asked.push_back(request);
                return c.answer;
            }
            ++dialogs;
            if (request.round > 0)
                return IDCANCEL;
            request.path = path.toStdWString();
            return IDOK;
        });
        auto* frame = new CFrameWnd();
        ASSERT_TRUE(frame->LoadFrame(9999));
        PageView view;
        view.Create(frame);
        view.OnFilePrint();
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const bool printed = written.readAll().startsWith("%PDF");
        if (!*c.question) {
            EXPECT_TRUE(asked.empty());
            EXPECT_TRUE(printed);
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].text.find(path.toStdWString()), std::wstring::npos);
        EXPECT_NE(asked[0].text.find(c.question), std::wstring::npos) << QString::fromStdWString(asked[0].text).toStdString();
        EXPECT_EQ(asked[0].flags & MB_YESNO, MB_YESNO);
        EXPECT_EQ(printed, c.answer == IDYES);
        // No: the dialog came back for another choice.
        EXPECT_EQ(dialogs, c.answer == IDYES ? 1 : 2);
    }
}

// The dialog speaks the user's language, its Print button too once the dialog has handled the
// change of language that its opening brought, and a path typed into it pops nothing up over its
// buttons that the first click on Print would only close.
TEST_F(PrintingTest, ThePrintDialogSpeaksTheUsersLanguageAndItsFileNameHasNoPopUp) {
    const struct {
        const char* language;
        QString title;
    } cases[] = {{"en", QStringLiteral("Print")}, {"ru", QStringLiteral("Печать")}, {"fr", QStringLiteral("Imprimer")},
                 {"en", QStringLiteral("Print")}};
    // Over a window, as the program opens it: the window takes the change of language too.
    auto* frame = new CFrameWnd();
    ASSERT_TRUE(frame->LoadFrame(9999));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        resources::setLanguageOverride(c.language);
        QString title, print, printInLanguage;
        bool completer = true;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // As the user sees it once everything that came before it has been handled.
            QCoreApplication::sendPostedEvents();
            title = dialog->windowTitle();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
                completer = name->completer() != nullptr;
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                print = buttons->button(QDialogButtonBox::Ok)->text();
            printInLanguage = QCoreApplication::translate("QPrintDialog", "&Print");
            dialog->reject();
        });
        CPrintDialog dialog(false, 0, frame);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(print.toStdString(), printInLanguage.toStdString()) << "not \"OK\", which Qt's own texts put back";
        EXPECT_FALSE(completer);
    }
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The user presses Print in the dialog with "Print to File (PDF)" and a file that exists: one
// question in the user's language; No keeps the dialog open (then cancelled), Yes replaces the file.
TEST_F(PrintingTest, PrintInTheDialogAsksOnceInTheUsersLanguageBeforeReplacingAFile) {
    resources::setLanguageOverride("ru");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        const QString path = file("kept.pdf");
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("the last report");
        old.close();
        std::vector<QString> questions;
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (!printers || !name || !buttons) {
                dialog->reject();
                return;
            }
            printers->setCurrentIndex(printers->count() - 1);
            name->setText(path);
            // Answers each question box as it opens over the dialog.
            std::function<void()> answer = [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) {
                    QTimer::singleShot(10, answer);
                    return;
                }
                questions.push_back(box->text());
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            };
            QTimer::singleShot(0, answer);
            buttons->button(QDialogButtonBox::Ok)->click();
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                dialog->reject();
        });
        auto* frame = new CFrameWnd();
        ASSERT_TRUE(frame->LoadFrame(9999));
        PageView view;
        view.Create(frame);
        view.OnFilePrint();
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].contains(QStringLiteral("уже существует"))) << questions[0].toStdString();
        EXPECT_EQ(stayedOpen, !replace);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll().startsWith("%PDF"), replace);
        old.close();
    }
}

} // namespace
} // namespace platform::ui
