// The report title, About, print and splash windows.

#include "mainprogram/CAboutDlg.h"
#include "mainprogram/COrvantaPrintDlg.h"
#include "mainprogram/CReportHeaderDlg.h"
#include "mainprogram/CSplashWnd.h"
#include "mainprogram/ModuleVersionList.h"

#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/tests/PdfText.h"

#include <QFontMetrics>
#include <QImage>
#include <QPlainTextEdit>
#include <QTreeView>
#include <QTextDocument>
#include <QTextOption>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ui = platform::ui;
namespace reg = platform::registry;

namespace {

// Each test works in a directory of its own, which ORVANTA_HOME names, so nothing one test stores
// is there when the next begins. GoogleTest builds a new fixture object for every test, and m_home
// is therefore filled again each time.
class DataFolder : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-dialogs-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern holds the real name only after this
        // call. If it fails, SetUp returns here and m_home stays empty, and the removal in
        // TearDown then has nothing to delete.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        // The reset comes after the variable is set, so that registry calls in the test start
        // afresh with the new folder in the environment.
        reg::resetForTests();
    }
    void TearDown() override {
        reg::resetForTests();
        // With an error code, remove_all reports a failure there instead of throwing, so a file
        // that cannot be deleted does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }

    std::filesystem::path m_home;
};

class ReportHeaderDlgTest : public DataFolder {
protected:
    // Opens the dialog, lets the script act on its text field and answers with its result.
    std::wstring run(const std::function<int(ui::CEdit&)>& script) {
        // Filled inside the hook while DoModal runs. It stays empty if the dialog has no such text
        // field, in which case the dialog is cancelled and the script is not called.
        std::wstring shown;
        // The hook answers in place of a user, and what it returns becomes the dialog's result. It
        // has to exist before DoModal and goes at the end of run(), so each run installs its own.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            auto* text = request.window->GetDlgItemAs<ui::CEdit>(CReportHeaderDlg::kTextId);
            if (!text)
                return int(ui::IDCANCEL);
            // Read before the script acts: run() returns the title the dialog loaded, not what the
            // script makes of it.
            shown = text->GetWindowText();
            return script(*text);
        });
        CReportHeaderDlg dialog;
        dialog.DoModal();
        return shown;
    }

    static std::optional<std::wstring> storedText() {
        std::wstring text;
        // The read functions return zero on success, so a nonzero result means there is no value.
        // That keeps "nothing stored" (nullopt) apart from a stored empty title, a difference the
        // tests below rely on.
        if (reg::readString(reg::kLocalMachine, CReportHeaderDlg::kHeaderKey, CReportHeaderDlg::kTextValue, &text))
            return std::nullopt;
        return text;
    }
    static std::optional<std::uint32_t> storedLines() {
        std::uint32_t lines = 0;
        if (reg::readDword(reg::kLocalMachine, CReportHeaderDlg::kHeaderKey, CReportHeaderDlg::kLinesValue, &lines))
            return std::nullopt;
        return lines;
    }
};

TEST_F(ReportHeaderDlgTest, TrailingLineBreaksAreNotStored) {
    run([](ui::CEdit& text) {
        auto* editor = qobject_cast<QPlainTextEdit*>(text.widget());
        // The lines are centred, as on the reports.
        EXPECT_EQ(editor->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
        // Real key events go through the editor, so it registers the change itself; no SetModify
        // is needed here, unlike where the text is set by code.
        editor->setFocus();
        QTest::keyClicks(editor, "Central Laboratory");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "Viscosity");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        return int(ui::IDOK);
    });
    // Return was pressed three times. The one between the words is kept as a CR LF pair, the two
    // at the end are dropped, and the line count is taken from what remains: 2, not 4.
    EXPECT_EQ(storedText(), L"Central Laboratory\r\nViscosity");
    EXPECT_EQ(storedLines(), 2u);

    // Shown again; clearing it stores an empty title of no lines.
    const std::wstring shown = run([](ui::CEdit& text) {
        text.SetWindowText(L"");
        // The field is marked as changed by hand, since OK on an unchanged field stores nothing.
        text.SetModify(true);
        return int(ui::IDOK);
    });
    EXPECT_EQ(shown, L"Central Laboratory\r\nViscosity");
    EXPECT_EQ(storedText(), L"");
    EXPECT_EQ(storedLines(), 0u);
}

TEST_F(ReportHeaderDlgTest, OkWithoutAChangeAndCancelWriteNothing) {
    // The fresh folder holds no title, so any value found afterwards would have been written by
    // this OK.
    run([](ui::CEdit&) { return int(ui::IDOK); });
    EXPECT_FALSE(storedText());
    // Here the field is changed but the answer is Cancel. Together the two runs show that a write
    // takes both a change and OK.
    run([](ui::CEdit& text) {
        text.SetWindowText(L"Not kept");
        text.SetModify(true);
        return int(ui::IDCANCEL);
    });
    EXPECT_FALSE(storedText());
}

TEST_F(ReportHeaderDlgTest, TheTextTakesNoMoreThanItCanShowAgain) {
    // A stored title longer than the dialog reads is not shown at all.
    reg::writeString(reg::kLocalMachine, CReportHeaderDlg::kHeaderKey, CReportHeaderDlg::kTextValue,
                     std::wstring(251, L'x'));
    // 251 is one past the limit of 250. The field then comes up empty rather than with the first
    // 250 characters.
    EXPECT_EQ(run([](ui::CEdit&) { return int(ui::IDCANCEL); }), L"");

    // Typing stops at 250 characters, each line break counting two.
    run([](ui::CEdit& text) {
        auto* editor = qobject_cast<QPlainTextEdit*>(text.widget());
        editor->setFocus();
        QTest::keyClicks(editor, QString(120, u'a'));
        QTest::keyClick(editor, Qt::Key_Return);
        // The 120 letters and the line break make 122, which leaves room for 128 of these 140; the
        // last 12 are refused.
        QTest::keyClicks(editor, QString(140, u'b'));
        return int(ui::IDOK);
    });
    const auto stored = storedText();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 250u);
    EXPECT_EQ(*stored, std::wstring(120, L'a') + L"\r\n" + std::wstring(128, L'b'));
    // Opened again, the full 250 characters come back, so the limit on typing and the limit on
    // reading agree.
    EXPECT_EQ(run([](ui::CEdit&) { return int(ui::IDCANCEL); }), *stored);
}

TEST(ModuleVersionListTest, VersionsAndWhichFilesCount) {
    // The minor number is padded to two digits, which keeps 3.1 (3.01) and 3.10 apart.
    EXPECT_EQ(FormatModuleVersion(3, 10), L"3.10");
    EXPECT_EQ(FormatModuleVersion(3, 1), L"3.01");
    EXPECT_EQ(FormatModuleVersion(2, 0), L"2.00");

    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-modules-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    // A shared object's header (64-bit, little-endian, type 3), a text named like one, another file, and
    // a module of the tests that the build names as such.
    std::string header(64, '\0');
    // The literal is in two pieces because E is a hexadecimal digit and would otherwise be read as
    // part of the \x7f escape. Four characters replace four, so the header stays 64 bytes long.
    header.replace(0, 4, "\x7f" "ELF");
    header[4] = 2;
    header[5] = 1;
    // The type is a two-byte field, low byte first, so byte 17 stays zero.
    header[16] = 3;
    // Each temporary stream closes at the end of its statement, so the contents are on disk before
    // the folder is listed.
    std::ofstream(folder / "tlx60gui.so", std::ios::binary) << header;
    std::ofstream(folder / "appcore_test_alpha.so", std::ios::binary) << header;
    // The first name has a valid header, so this list alone keeps it out of the result. The second
    // has no file in the folder, which must do no harm.
    std::ofstream(folder / "test-modules.txt") << "appcore_test_alpha.so\nplatform_test_module.so\n";
    std::ofstream(folder / "notes.so") << "not a library";
    std::ofstream(folder / "readme.txt") << "text";

    const auto modules = ListModuleVersions(folder);
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].fileName, L"tlx60gui.so");
    EXPECT_EQ(modules[0].version, L"2.00");
    std::filesystem::remove_all(folder);
}

class AboutDlgTest : public DataFolder {};

TEST_F(AboutDlgTest, ShowsTheVersionAndPrintsTheListAsATestPage) {
    // Stored before the dialog opens, which shows it as its version; without this value it says
    // "Unknown".
    reg::writeString(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Version", L"2.05");
    const std::filesystem::path pdf = m_home / "test-page.pdf";
    std::wstring version;
    unsigned char charSet = 0;
    int printRequests = 0;
    // One hook serves two windows. The About dialog is first answered with its print button, which
    // brings up the print dialog; that is answered with OK and a file to print to. The About
    // dialog then asks again, in a later round, and is closed with OK.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // This has to be tested first, because the code below casts the window to CAboutDlg
        // without checking.
        if (request.kind == ui::ModalKind::PrintDialog) {
            ++printRequests;
            request.path = pdf.wstring();
            return int(ui::IDOK);
        }
        auto& about = *static_cast<CAboutDlg*>(request.window);
        // The print button leaves the dialog open, so without the round test it would be pressed
        // again and again.
        if (request.round == 0) {
            version = about.GetDlgItemText(CAboutDlg::kVersionId);
            ui::LOGFONT font;
            about.moduleList().font().GetLogFont(&font);
            charSet = font.lfCharSet;
            about.moduleList().DeleteAllItems();
            // Both rows go in at 0, so appcore.so, entered last, ends above tlx60gui.so, the order
            // expected on the page. The version goes to the row InsertItem returns.
            for (const auto& [name, number] : {std::pair{L"tlx60gui.so", L"2.05"}, std::pair{L"appcore.so", L"2.00"}}) {
                const int row = about.moduleList().InsertItem(0, name);
                about.moduleList().SetItemText(row, 1, number);
            }
            return CAboutDlg::kPrintId;
        }
        return int(ui::IDOK);
    });
    CAboutDlg about;
    EXPECT_EQ(about.DoModal(), ui::IDOK);
    EXPECT_EQ(version, L"2.05");
    EXPECT_EQ(charSet, HVXCMN::ListControl::kOemCharSet);
    ASSERT_EQ(printRequests, 1);
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const std::optional<std::string> text = pdftext::read(pdf.string());
    ASSERT_TRUE(text);
    const QString page = QString::fromStdString(*text);
    // Sorted as the list shows them, headings first.
    const qsizetype heading = page.indexOf("File Name");
    // indexOf gives -1 for a missing text. As the heading must be at 0 or later, the two
    // comparisons below prove that both names are present as well as in order.
    const qsizetype first = page.indexOf("appcore.so");
    const qsizetype second = page.indexOf("tlx60gui.so");
    EXPECT_GE(heading, 0) << page.toStdString();
    EXPECT_GT(first, heading);
    EXPECT_GT(second, first);
    EXPECT_TRUE(page.contains("Version"));
    EXPECT_TRUE(page.contains("2.05"));
}

// Three of the four names begin with "libplatform_". Cut off at the right in a narrow column they
// would all look alike, so the test shortens each with the view's own font and elide mode and
// compares the results.
TEST_F(AboutDlgTest, ModuleNamesThatBeginAlikeCanBeToldApart) {
    const std::vector<std::wstring> names{L"libplatform_system.so", L"libplatform_ui.so", L"libplatform_database.so",
                                          L"libhvxutilities.so"};
    std::vector<QString> shown;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& about = *static_cast<CAboutDlg*>(request.window);
        ui::CListCtrl& list = about.moduleList();
        list.DeleteAllItems();
        for (const std::wstring& name : names)
            list.SetItemText(list.InsertItem(list.GetItemCount(), name), 1, L"2.00");
        auto* view = qobject_cast<QTreeView*>(list.widget());
        const QFontMetrics metrics(view->font());
        // As the dialog sizes the column for the names it lists.
        list.SetColumnWidth(0, ui::LVSCW_AUTOSIZE);
        // The picture is taken before the column is narrowed, so it shows the list at its
        // automatic width.
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ui::saveWindowImage(about, (folder / "about.png").string());
        // As narrow as the column is for a larger font (144 dpi): about the names' common beginning.
        list.SetColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("libplatform_")));
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const QString name = QString::fromStdWString(list.GetItemText(row, 0));
            shown.push_back(metrics.elidedText(name, view->textElideMode(), list.GetColumnWidth(0)));
        }
        return int(ui::IDOK);
    });
    CAboutDlg about;
    about.DoModal();
    // An empty list would pass the loop below without a single comparison, so the count is checked
    // first.
    ASSERT_EQ(shown.size(), names.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 compares each pair once: four names give six pairs.
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_NE(shown[i], shown[j]) << shown[i].toStdString();
    }
}

TEST_F(AboutDlgTest, WithoutAVersionInTheRegistryItSaysUnknownInTheUsersLanguage) {
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"en", L"Unknown"}, {"ru", L"Неизвестна"}, {"fr", L"Inconnue"}};
    for (const auto& [language, unknown] : cases) {
        SCOPED_TRACE(language);
        // Set before the dialog is created, so that its texts are loaded in this language.
        platform::resources::setLanguageOverride(language);
        std::wstring version;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            version = request.window->GetDlgItemText(CAboutDlg::kVersionId);
            return int(ui::IDOK);
        });
        CAboutDlg about;
        about.DoModal();
        EXPECT_EQ(version, unknown);
    }
    // The override is not part of the fixture and would stay French for the tests that follow.
    platform::resources::setLanguageOverride("en");
}

TEST(OrvantaPrintDlgTest, TheFloatingPointEnvironmentIsResetWhateverTheAnswer) {
    for (int answer : {int(ui::IDCANCEL), int(ui::IDOK)}) {
        ui::ScopedModalHook hook([answer](ui::ModalRequest&) { return answer; });
        // Rounding is moved away from the default before each dialog; otherwise finding
        // FE_TONEAREST afterwards would prove nothing.
        std::fesetround(FE_DOWNWARD);
        COrvantaPrintDlg dialog(false);
        EXPECT_EQ(dialog.DoModal(), answer);
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    }
}

// The splash's words are painted into its picture: each language has its own.
TEST(SplashWndTest, ThePictureIsInTheUsersLanguage) {
    auto* frame = new ui::CFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(0));
    CSplashWnd::EnableSplashScreen(true);
    std::map<std::string, QImage> shown;
    for (const char* language : {"en", "ru", "fr"}) {
        platform::resources::setLanguageOverride(language);
        CSplashWnd::ShowSplashScreen(frame);
        ASSERT_NE(CSplashWnd::current(), nullptr);
        shown[language] = CSplashWnd::current()->widget()->grab().toImage();
        // A key press takes the splash down, so the next pass shows a new one in its own language.
        const ui::MSG key{nullptr, ui::WM_KEYDOWN, 0, 0};
        CSplashWnd::PreTranslateAppMessage(key);
    }
    platform::resources::setLanguageOverride("en");
    CSplashWnd::EnableSplashScreen(false);
    // Images of different sizes compare unequal whatever they show. Equal sizes mean that English
    // and Russian differ in their pixels.
    EXPECT_EQ(shown["en"].size(), shown["ru"].size());
    EXPECT_NE(shown["en"], shown["ru"]);
    EXPECT_NE(shown["en"], shown["fr"]);
    EXPECT_NE(shown["ru"], shown["fr"]);
    frame->DestroyWindow();
}

TEST(SplashWndTest, AClickOrKeyTakesTheSplashAwayAndIsConsumed) {
    auto* frame = new ui::CFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(0));
    // While disabled, a request to show the splash creates no window.
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplashScreen(frame);
    EXPECT_EQ(CSplashWnd::current(), nullptr);

    CSplashWnd::EnableSplashScreen(true);
    for (ui::UINT message : {ui::WM_LBUTTONDOWN, ui::WM_KEYDOWN}) {
        SCOPED_TRACE(message);
        CSplashWnd::ShowSplashScreen(frame);
        ASSERT_NE(CSplashWnd::current(), nullptr);
        ASSERT_TRUE(CSplashWnd::current()->widget()->isVisible());
        // The message names no window: its kind alone decides whether the splash goes.
        ui::MSG msg{nullptr, message, 0, 0};
        EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(msg));
        EXPECT_EQ(CSplashWnd::current(), nullptr);
        // With the splash gone, the same message is no longer consumed and is left to the program.
        EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(msg));
    }
    // Other messages pass.
    CSplashWnd::ShowSplashScreen(frame);
    ui::MSG other{nullptr, ui::WM_RBUTTONUP, 0, 0};
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(other));
    EXPECT_NE(CSplashWnd::current(), nullptr);
    CSplashWnd::EnableSplashScreen(false);
    frame->DestroyWindow(); // takes the splash window with it
    // Deferred deletions normally wait for the event loop, which does not run here, so they are
    // carried out by hand. current() must then be null rather than point to the deleted window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CSplashWnd::current(), nullptr);
}

} // namespace
