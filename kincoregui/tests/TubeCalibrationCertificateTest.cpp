// Choosing a stored calibration, writing its ".dat" file and printing its certificate, as the user
// meets them: the dialogs are answered by the modal hook and the certificate is printed to a PDF.
#include "kincoregui/controls/HVXListCtrl.h"
#include "kincoregui/print/PrintCalSelDialog.h"
#include "kincoregui/print/TubeCalibrationCertificate.h"
#include "kincoregui/print/TubeCalibrationCertificatePrinter.h"

#include "KVGuiTestSupport.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/UserLocaleScope.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/ModalHook.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <QFile>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace KV_COMMONGUI {
namespace {

namespace ui = platform::ui;
using kvguitest::FakeCalibrationArchive;
using kvguitest::FakeDriver;

// The record is built from its identity and then given its values. It has no runs and no tube
// constants, so a test that needs them adds them itself.
KV_COMMON::TlxCalArchiveData calibration(const wchar_t* tube, double temperature) {
    KV_COMMON::TlxCalDataArchiveFilter identity;
    identity.instrumentType = L"TLX62";
    identity.instrumentID = L"SN5";
    identity.tubeID = tube;
    KV_COMMON::TlxCalArchiveData record(identity);
    record.bathTemperature = temperature;
    record.calibratedBy = L"Tech One";
    // The certificate shows this moment with the month as a name, "2019-Apr-26 13:39:21", and the
    // first test looks for exactly that text.
    record.calibrationDate = boost::posix_time::time_from_string("2019-04-26 13:39:21");
    return record;
}

// The bulb index counts from zero: 0 is the bulb printed as 1, and 2 is the third bulb.
KV_COMMON::TlxCalSampleData run(std::uint8_t bulb, const std::wstring& name) {
    KV_COMMON::TlxCalSampleData data;
    data.bulbIndex = bulb;
    data.sampleName = name;
    data.knownKV = 10.0;
    data.calculatedKV = 10.01;
    return data;
}

// GoogleTest builds a new fixture for each test, so the folder, the archive and the recorded
// answers never carry over from one test to the next.
class TubeCalibrationCertificateTest : public ::testing::Test {
protected:
    // The directory is deleted together with the fixture, so a PDF that has to outlive the test
    // must be copied elsewhere.
    QTemporaryDir folder;
    QString pdf() const { return folder.filePath("certificate.pdf"); }
    // An empty name gives the folder itself, which is how the tests pass it as the database
    // folder.
    std::wstring path(const char* name) const { return folder.filePath(name).toStdWString(); }
    std::shared_ptr<FakeCalibrationArchive> archive = std::make_shared<FakeCalibrationArchive>();
    FakeDriver driver;
    // Texts of the message boxes in the order they appeared. An empty vector means the user was
    // told nothing.
    std::vector<std::wstring> told;
    std::vector<std::wstring> listedTubes;
    // Put into the dialog's file field, control 1153, before OK is pressed. A test sets it before
    // calling printCertificate().
    std::wstring fileToWrite;

    // Runs the certificate action: OK on the first row of the selection, printing into pdf().
    bool printCertificate() {
        // The hook must exist before edit() opens its first dialog and must live until it returns,
        // because it answers every modal request in between.
        ui::ScopedModalHook hook([this](ui::ModalRequest& request) {
            switch (request.kind) {
            case ui::ModalKind::Dialog: {
                auto* list = request.window->GetDlgItemAs<ui::CListCtrl>(1152);
                // The rows are read before OK is answered, so they are recorded even if the later
                // steps fail. Each entry is column 0, a space and column 1, for example "T123
                // 40.00".
                for (int row = 0; row < list->GetItemCount(); ++row)
                    listedTubes.push_back(list->GetItemText(row, 0) + L" " + list->GetItemText(row, 1));
                request.window->SetDlgItemText(1153, fileToWrite);
                // OK is pressed in the first round only. If the dialog stays open and asks again,
                // Cancel ends it, so a refused OK cannot keep the test running forever.
                return request.round == 0 ? ui::IDOK : ui::IDCANCEL;
            }
            case ui::ModalKind::PrintDialog:
                request.path = pdf().toStdWString();
                return ui::IDOK;
            case ui::ModalKind::MessageBox:
                told.push_back(request.text);
                return ui::IDOK;
            // Any other kind of request is cancelled, so a dialog this helper does not expect
            // cannot hang the test.
            default:
                return ui::IDCANCEL;
            }
        });
        return TubeCalibrationCertificatePrinter(driver, archive, path("")).edit();
    }
};

TEST_F(TubeCalibrationCertificateTest, OnePageShowsAtMostFiveRunsABulbAndMarksTheBulbWithMore) {
    KV_COMMON::TlxCalArchiveData record = calibration(L"T123", 40.0);
    record.tubeConstants = {{0.5, 2.0}}; // one bulb's constants for a tube of three bulbs
    // The third bulb's run is stored ahead of the others, and must still be printed although the
    // first bulb has more runs than fit.
    record.samples.push_back(run(2, L"ThirdBulb"));
    // Six runs are one more than the page holds for a bulb: Run1 to Run5 fit, Run6 is left out,
    // and the bulb number becomes "1*".
    for (int i = 1; i <= 6; ++i)
        record.samples.push_back(run(0, L"Run" + std::to_wstring(i)));
    {
        ui::ScopedModalHook hook([this](ui::ModalRequest& request) {
            request.path = pdf().toStdWString();
            return ui::IDOK;
        });
        ui::CPrintDialog dialog(false);
        // The hook hands over the output path while the dialog is modal, so DoModal() has to
        // succeed before the printer DC is created.
        ASSERT_EQ(dialog.DoModal(), ui::IDOK);
        PrintTubeCalibrationCertificate(*dialog.CreatePrinterDC(), record);
    }
    const QString text = kvguitest::pdfText(pdf());
    EXPECT_EQ(kvguitest::pdfPages(text), 1);
    for (const char* shown : {"TUBE CALIBRATION CERTIFICATE", "Tech One", "2019-Apr-26 13:39:21", "T123", "SN5",
                              "1*", "Run5", "ThirdBulb", "0.50000", "2.00000", "40.00 °C"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_FALSE(text.contains("Run6"));
    // Bulbs 2 and 3 have no constants of their own: C = 1, E = 0.
    EXPECT_EQ(text.count("1.00000"), 2);
    // The count is of substrings, and "0.50000" does not contain "0.00000", so the two hits are
    // the E values of bulbs 2 and 3.
    EXPECT_EQ(text.count("0.00000"), 2);
}

TEST_F(TubeCalibrationCertificateTest, TheFixedTextsFollowTheLanguage) {
    const struct {
        const char* language;
        std::vector<const char*> shown;
    } cases[] = {{"en", {"TUBE CALIBRATION CERTIFICATE", "Customer:", "Bulb #", "Next Cal Due Date:"}},
                 {"ru", {"СЕРТИФИКАТ КАЛИБРОВКИ ТРУБКИ", "Заказчик:", "Колба", "Следующая калибровка:"}}};
    for (const auto& c : cases) {
        // The language has to be set before the dialog and the certificate are made, as the texts
        // are looked up while they are built.
        platform::resources::setLanguageOverride(c.language);
        {
            ui::ScopedModalHook hook([this](ui::ModalRequest& request) {
                request.path = pdf().toStdWString();
                // The language before printed to the same file: it is replaced.
                return request.kind == ui::ModalKind::MessageBox ? ui::IDYES : ui::IDOK;
            });
            ui::CPrintDialog dialog(false);
            ASSERT_EQ(dialog.DoModal(), ui::IDOK);
            PrintTubeCalibrationCertificate(*dialog.CreatePrinterDC(), calibration(L"T123", 40.0));
        }
        platform::resources::setLanguageOverride("");
        // simplified() turns line breaks and runs of spaces into single spaces, so a text of
        // several words is found even if the PDF text spreads it out.
        const QString text = kvguitest::pdfText(pdf()).simplified();
        for (const char* shown : c.shown)
            EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << c.language << " " << shown;
    }
}

// The word boxes pdftotext finds (points, y down).
struct WordBox {
    QString text;
    // Since y grows downwards, top is the smaller value and bottom the larger one.
    double left, top, right, bottom;
};

// If the PDF cannot be read, the text is empty and so is the result. Callers must check the size
// before they draw conclusions from the boxes.
std::vector<WordBox> wordBoxes(const QString& pdf) {
    const QString boxes = QString::fromStdString(pdftext::read(pdf.toStdString(), true).value_or(std::string()));
    static const QRegularExpression pattern(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<WordBox> words;
    for (auto match = pattern.globalMatch(boxes); match.hasNext();) {
        const QRegularExpressionMatch word = match.next();
        words.push_back({word.captured(5), word.captured(1).toDouble(), word.captured(2).toDouble(),
                         word.captured(3).toDouble(), word.captured(4).toDouble()});
    }
    return words;
}

TEST_F(TubeCalibrationCertificateTest, NoTextRunsIntoAnotherInEitherLanguage) {
    KV_COMMON::TlxCalArchiveData record = calibration(L"T123", 40.0);
    record.calibratedBy = L"Tech One";
    // Every bulb gets a run, so the table has filled rows for all three when the overlaps are
    // looked for.
    for (std::uint8_t bulb = 0; bulb < 3; ++bulb)
        record.samples.push_back(run(bulb, L"N10"));
    const struct {
        const char* language;
        std::vector<const char*> words; // whole words that a neighbour would join
    } cases[] = {{"en", {"Calibrated", "By:", "Tech", "Calculated", "Known"}},
                 {"ru", {"провёл:", "Tech", "Образец", "Откл."}}};
    for (const auto& c : cases) {
        platform::resources::setLanguageOverride(c.language);
        {
            ui::ScopedModalHook hook([this](ui::ModalRequest& request) {
                request.path = pdf().toStdWString();
                // The language before printed to the same file: it is replaced.
                return request.kind == ui::ModalKind::MessageBox ? ui::IDYES : ui::IDOK;
            });
            ui::CPrintDialog dialog(false);
            ASSERT_EQ(dialog.DoModal(), ui::IDOK);
            PrintTubeCalibrationCertificate(*dialog.CreatePrinterDC(), record);
        }
        platform::resources::setLanguageOverride("");
        const std::filesystem::path artifacts = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(artifacts);
        // The copy survives the temporary folder and can be looked at afterwards. Without
        // overwrite_existing, copy_file would fail on the file left by an earlier run.
        std::filesystem::copy_file(pdf().toStdString(), artifacts / (std::string("certificate.") + c.language + ".pdf"),
                                   std::filesystem::copy_options::overwrite_existing);
        const std::vector<WordBox> words = wordBoxes(pdf());
        // With few or no words the overlap loop below would pass without having compared anything.
        ASSERT_GT(words.size(), 50u) << c.language;
        // The comparison is with the whole word: if a neighbour ran into "Tech", the two would
        // come out as one longer word and no box would match.
        for (const char* word : c.words)
            EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                    [&](const WordBox& box) { return box.text == QString::fromUtf8(word); }))
                << c.language << " " << word;
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                const WordBox& a = words[i];
                const WordBox& b = words[j];
                // Boxes of the lines above and below touch at their ascents and descents.
                const double high = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
                // Negative when the boxes lie side by side with a gap between them; the vertical
                // overlap works the same way.
                const double wide = std::min(a.right, b.right) - std::max(a.left, b.left);
                // Both overlaps are needed for a failure. For boxes 10 points high, sharing 3
                // points of height is accepted as neighbouring lines, while sharing 8 points of
                // height and 2 of width is a collision.
                EXPECT_FALSE(high > 0.5 * std::min(a.bottom - a.top, b.bottom - b.top) && wide > 0.5)
                    << c.language << ": " << a.text.toStdString() << " and " << b.text.toStdString();
            }
    }
}

TEST_F(TubeCalibrationCertificateTest, TheChosenCalibrationIsFoundUnderADecimalComma) {
    // The scope is opened first and lasts to the end of the test, so listing, lookup and printing
    // all run with a decimal comma while the keys keep their point.
    platform::numbers::test::UserLocaleScope commaLocale(platform::numbers::test::kDecimalCommaLocale);
    // The helper takes the first row, so 40.50 is added first. The second record of the same tube
    // shows that the temperature takes part in the lookup.
    archive->add(L"SN5-T123:40.50", calibration(L"T123", 40.5));
    archive->add(L"SN5-T123:40.00", calibration(L"T123", 40.0));
    ASSERT_TRUE(printCertificate());
    EXPECT_TRUE(told.empty());
    // Either separator is accepted, because this test is about finding the right record and not
    // about how the number is written.
    EXPECT_TRUE(kvguitest::pdfText(pdf()).contains(QString::fromUtf8("40,50 °C")) ||
                kvguitest::pdfText(pdf()).contains(QString::fromUtf8("40.50 °C")));
}

TEST_F(TubeCalibrationCertificateTest, WithoutTheRecordTheUserIsToldAndNothingIsPrinted) {
    // The key appears in the list and can be chosen, but there is no record behind it, so the
    // failure comes after OK.
    archive->listOnly(L"SN5-T123:40.00");
    EXPECT_FALSE(printCertificate());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"T123"), std::wstring::npos);
    // The folder is new for this test, so a file here could only come from this run.
    EXPECT_FALSE(QFile::exists(pdf()));
}

TEST_F(TubeCalibrationCertificateTest, AFileThatCannotBeWrittenIsReportedAndTheCertificateStillPrints) {
    archive->add(L"SN5-T123:40.00", calibration(L"T123", 40.0));
    // The subfolder is never created, so the file cannot be opened for writing.
    fileToWrite = path("missing folder/T123.dat");
    ASSERT_TRUE(printCertificate());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(fileToWrite), std::wstring::npos);
    EXPECT_EQ(kvguitest::pdfPages(kvguitest::pdfText(pdf())), 1);
}

TEST_F(TubeCalibrationCertificateTest, EachCalibrationIsARowOfTubeAndTemperature) {
    archive->add(L"SN5-T123:40.00", calibration(L"T123", 40.0));
    archive->add(L"SN5-T123:100.00", calibration(L"T123", 100.0));
    // The instrument part of this key contains a colon itself. Splitting at the first colon would
    // give "COM1" and "A-T9:20.00"; the expected row is "T9" and "20.00".
    archive->listOnly(L"COM1:A-T9:20.00");
    printCertificate();
    // 100.00 stays behind 40.00, whereas sorting the temperatures as text would put it first.
    EXPECT_EQ(listedTubes, (std::vector<std::wstring>{L"T123 40.00", L"T123 100.00", L"T9 20.00"}));
}

TEST_F(TubeCalibrationCertificateTest, TheSelectionListFitsItsTextsAndGivesTheFocusedRowBack) {
    archive->add(L"SN5-AVeryLongTubeIdentifier:40.00", calibration(L"AVeryLongTubeIdentifier", 40.0));
    archive->add(L"SN5-T9:20.00", calibration(L"T9", 20.0));
    KV_COMMON::TlxCalDataArchiveFilter filter = TubeCalibrationCertificatePrinter(driver, archive).instrumentFilter();
    PrintCalSelDialog dialog(filter, archive, path(""));
    std::vector<std::wstring> shown;
    bool fits = true;
    // Both start with the opposite of what is expected, -1 and 1, so the test fails if the hook
    // does not get as far as the focus steps.
    int focusedAway = 0, focusedBack = -1;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // If the control is missing or of another class, the dialog is cancelled and the size
        // check after DoModal() fails, instead of a null pointer being used.
        auto* list = dynamic_cast<HVXListCtrl*>(request.window->GetDlgItem(1152));
        if (!list)
            return ui::IDCANCEL;
        const QFontMetrics metrics(list->widget()->font());
        const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
        // The column cannot become narrower than its heading.
        list->SetColumnWidth(0, dots);
        // The width is read back from the widget, since it may be larger than the one just asked
        // for.
        const int width = qobject_cast<QTreeWidget*>(list->widget())->columnWidth(0);
        for (int row = 0; row < list->GetItemCount(); ++row) {
            shown.push_back(list->ShownText(row, 0));
            // A text has to leave 4 pixels of its column free, and one row that does not is enough
            // to keep the flag false.
            fits = fits && metrics.horizontalAdvance(QString::fromStdWString(shown.back())) <= width - 4;
        }
        list->SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        // While the list is without focus no row may count as focused; when focus returns, row 1
        // must be the focused one again.
        list->SendMessage(ui::WM_KILLFOCUS);
        focusedAway = list->GetNextItem(-1, ui::LVNI_FOCUSED);
        list->SendMessage(ui::WM_SETFOCUS);
        focusedBack = list->GetNextItem(-1, ui::LVNI_FOCUSED);
        return ui::IDCANCEL;
    });
    dialog.DoModal();
    ASSERT_EQ(shown.size(), 2u);
    // A text that fits is shown whole; a long one is cut with "..." inside its column.
    EXPECT_TRUE(shown[0].size() > 3 && shown[0].ends_with(L"...")) << QString::fromStdWString(shown[0]).toStdString();
    EXPECT_EQ(shown[1], L"T9");
    EXPECT_TRUE(fits);
    EXPECT_EQ(focusedAway, -1);
    EXPECT_EQ(focusedBack, 1);
}

TEST_F(TubeCalibrationCertificateTest, WithoutCalibrationsOnlyCancelEndsTheSelection) {
    KV_COMMON::TlxCalDataArchiveFilter filter;
    PrintCalSelDialog dialog(filter, archive, path(""));
    bool warned = false;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        warned = request.window->GetDlgItem(1151)->IsWindowVisible();
        EXPECT_FALSE(request.window->GetDlgItem(ui::IDOK)->IsWindowEnabled());
        // A disabled button stops a click but not this direct call. The dialog must ignore it,
        // which is why DoModal() is still expected to return IDCANCEL.
        static_cast<PrintCalSelDialog*>(request.window)->OnOK(); // as Enter would
        return ui::IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(warned);
}

TEST_F(TubeCalibrationCertificateTest, SavingToAFileProposesTheKeyAsAFileNameInTheDatabaseFolder) {
    archive->add(L"SN5-T123:40.00", calibration(L"T123", 40.0));
    KV_COMMON::TlxCalDataArchiveFilter filter = TubeCalibrationCertificatePrinter(driver, archive).instrumentFilter();
    PrintCalSelDialog dialog(filter, archive, path("db"));
    std::wstring proposed;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::FileDialog) {
            // The proposal has to be saved before the next line replaces it with the user's
            // choice.
            proposed = request.path;
            request.path = L"/chosen/T123.dat";
            return ui::IDOK;
        }
        // The first round presses the button that opens the file dialog, which arrives as a
        // request of its own. The selection must then still be open, and its next round gets OK.
        return request.round == 0 ? 1154 : ui::IDOK;
    });
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    // The key's colon becomes an underscore, so "SN5-T123:40.00" gives "SN5-T123_40.00", followed
    // by an extension made of TLX62 and CAL.
    EXPECT_EQ(proposed, path("db/SN5-T123_40.00.TLX62CAL"));
    // The path picked in the file dialog counts, not the proposed one.
    EXPECT_EQ(dialog.fileName(), L"/chosen/T123.dat");
    EXPECT_EQ(dialog.selectedTube(), L"T123");
    EXPECT_EQ(dialog.selectedTemperature(), L"40.00");
}

} // namespace
} // namespace KV_COMMONGUI
