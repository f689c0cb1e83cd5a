// The export configuration sheet offscreen, with the framework's resources and a fake port manager.

#include "plugins/framework/ConfigurationSheet.h"

#include "plugins/framework/CASCIIPortOutput.h"
#include "plugins/framework/CExportConfigAction.h"
#include "plugins/framework/OutputDialogs.h"

#include "plugins/framework/FrameworkResources.h"

#include "ExportTestDoubles.h"
#include "FrameworkTestSupport.h"

#include "hvxports/IPortManager.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListBox.h"
#include "platform/system/Resources.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace ui = platform::ui;

namespace {

using Ports = frameworktest::WatcherCounts;

// Builds two pages of token buttons, each entry a label paired with a function that gives the text
// to insert; the label after the entries belongs to the button that leads to the other page. The
// pages are built afresh on each call, so no test sees another's copy.
std::vector<TokenPage> tokens() {
    // The lambda keeps only the pointer, which is sound because every caller passes a string
    // literal, and literals live as long as the program.
    const auto insert = [](const wchar_t* text) {
        return [text]() -> std::optional<std::wstring> { return std::wstring(text); };
    };
    // The CR and LF entries insert a backslash and a letter, two visible characters, not the
    // control character itself.
    TokenPage first{{{L"&a Smpl ID", insert(L"[ID,%-10.10s]")}, {L"&b VI", insert(L"[VI,%6.2f]")},
                     {L"&v CR", insert(L"\\r")}, {L"&w LF", insert(L"\\n")}},
                    L"&x More..."};
    TokenPage second{{{L"&u Delay", insert(L"[DELAY, 500]")}}, L"&x Previous..."};
    return {first, second};
}

// Stands in for the database behind the sheet's lists. It picks the answer by a fragment of the
// SQL text, so a change in how the queries spell their DISTINCT column ends up in the fall-through
// names.
std::vector<std::wstring> listValues(const platform::database::BoundQuery& query) {
    if (query.sql.find("DISTINCT Instrument") != std::string::npos)
        return {L"TLX62-A", L"TLX62-B", L"MiniLX"};
    if (query.sql.find("DISTINCT Tray") != std::string::npos)
        return {L"T1", L"T2"};
    // Whatever asks for neither instruments nor trays gets these two names.
    return {L"Jo", L"Ann"};
}

// Gives each test the same stored settings, a fresh port manager double and the framework's
// resources. The sheets are locals of the test bodies, so they are gone before these members are
// destroyed.
class ConfigurationSheetTest : public frameworktest::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Groups end in a vertical tab, and the items of a per-port group each end in a tab, so
        // item n of every group belongs to port n. Here that gives COM1 with type 1 and a
        // template, and a file port with type 2 and an empty one. The instrument list, the start
        // and end of the range and, after one more number, a 0 for a fixed range follow.
        m_settings.FromString(L"1\t0\t\vCOM1\t/data/Results.txt\t\v9600,n,8,1,0\t\t\v1\t2\t\v\t\t\v"
                              L"ID=[ID,%-10.10s]\r\n\t\t\v\t\t\v'TLX62-A'\v\v\v\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v"
                              L"0.041666666666667\v0\v1\v");
    }

    CPortOutputConfig m_settings;
    Ports m_ports;
    ui::ResourceModuleScope m_resources{FrameworkModule()};
};

// The sheet is opened and cancelled; the hook reads its controls meanwhile, and the values are
// compared once DoModal has returned.
TEST_F(ConfigurationSheetTest, TheSheetShowsItsPagesOnTheSettings) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    std::wstring templateShown;
    std::wstring instrumentsShown;
    // Starts at a count no list can give, so a hook that never ran can't pass for an empty
    // selection.
    int selectedInstruments = -1;
    bool fixedChecked = false;
    // The hook plays the user: it is called with the open window, and the command it returns is
    // what the window acts on.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        instrumentsShown = sheet.samplePage().GetDlgItemText(1011);
        selectedInstruments = sheet.samplePage().GetDlgItemAs<ui::CListBox>(1007)->GetSelCount();
        fixedChecked = sheet.datePage().IsDlgButtonChecked(1037) != 0;
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "export_configuration_date_page.png").string()));
        // The sheet opens on the date page, which the first picture shows; the output page has
        // index 2 and must be brought up before the second picture is taken.
        sheet.SetActivePage(2);
        templateShown = sheet.outputPage().GetDlgItemText(1000);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "export_configuration_sheet.png").string()));
        return int(ui::IDCANCEL);
    });
    CExportConfigSheet sheet(m_settings, tokens(), m_ports, nullptr, {}, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    // The stored template ends in a real CR and LF; the edit field shows them as the escapes \r
    // and \n, four characters in all.
    EXPECT_EQ(templateShown, L"ID=[ID,%-10.10s]\\r\\n");
    EXPECT_EQ(instrumentsShown, L"'TLX62-A'");
    // The list offers three instruments, and only TLX62-A is named in the stored text, so exactly
    // one row is selected.
    EXPECT_EQ(selectedInstruments, 1);
    EXPECT_TRUE(fixedChecked);
    // Reading the picture back shows that the file holds an image that can be decoded, not just
    // that saving reported success.
    const QImage image(QString::fromStdString((folder / "export_configuration_sheet.png").string()));
    EXPECT_FALSE(image.isNull());
}

TEST_F(ConfigurationSheetTest, OkStoresThePagesAndTokensGoInAtTheCaret) {
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // Message boxes reach the same hook as the sheet, so they are answered before
        // request.window is cast to the sheet's type.
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDYES);
        // A sheet that refuses OK comes back to the hook with a higher round; round 0 here means
        // that OK was accepted the first time.
        EXPECT_EQ(request.round, 0);
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        sheet.SetActivePage(2);
        CASCIIOutputPage& page = sheet.outputPage();
        // "BCD" of "ABCDEF" selected: the escape goes in at the selection's start.
        page.SetDlgItemText(1000, L"ABCDEF");
        page.GetDlgItemAs<ui::CEdit>(1000)->SetSel(1, 4);
        page.insertToken(L"\\r");
        EXPECT_EQ(page.GetDlgItemText(1000), L"A\\rBCDEF");
        EXPECT_FALSE(page.addPort(L"COM1", L"9600,n,8,1,0", 1)); // already there
        sheet.samplePage().SetDlgItemText(1014, L"Jo, Ann");
        return int(ui::IDOK);
    });
    CExportConfigSheet sheet(m_settings, tokens(), m_ports, nullptr, {}, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    // On OK the typed escape becomes the control character: the field's backslash and r are stored
    // as one CR between A and B.
    EXPECT_EQ(m_settings.ports.find(L"COM1")->recordTemplate, L"A\rBCDEF");
    // The plain text "Jo, Ann" is stored as a quoted list, with the blank after the comma dropped.
    EXPECT_EQ(m_settings.technicians, L"'Jo','Ann'");
    // The date rows give back the stored range.
    EXPECT_EQ(m_settings.start, L"01/01/2026 00:00:00");
    EXPECT_EQ(m_settings.end, L"01/31/2026 23:59:59");
    // Still the two ports of the fixture: the refused addPort of COM1 left no second entry.
    EXPECT_EQ(m_settings.ports.size(), 2u);
}

// A vertical tab ends a group in the stored settings, so "A\vB" would shift each group after it
// when read back. OK must report this in one box, stay open and leave the settings as they were.
TEST_F(ConfigurationSheetTest, ASelectionTextTheSettingsCannotStoreKeepsTheSheetOpen) {
    const std::wstring before = m_settings.ToString();
    std::vector<std::wstring> boxes;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            boxes.push_back(request.text);
            return int(ui::IDOK);
        }
        // Being asked again after OK is the proof that the sheet stayed open; Cancel then ends it,
        // which is why DoModal gives IDCANCEL.
        if (request.round > 0)
            return int(ui::IDCANCEL);
        static_cast<CExportConfigSheet*>(request.window)->samplePage().SetDlgItemText(1013, L"A\vB");
        return int(ui::IDOK);
    });
    CExportConfigSheet sheet(m_settings, tokens(), m_ports, nullptr, {}, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(m_settings.ToString(), before);
}

// The focus moving into and out of a control, as a click elsewhere moves it.
void passFocusThrough(ui::CWnd& control) {
    // sendEvent delivers at once and doesn't take ownership, so the events can live on the stack,
    // and whatever the control does on losing the focus is done when this function returns.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(control.widget(), &in);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(control.widget(), &out);
}

TEST_F(ConfigurationSheetTest, TheSheetHasNoApplyAndAltWithATabsLetterShowsThatPage) {
    // Starts as true, the failing value, so the test can't pass without the hook having looked for
    // the button.
    bool applyThere = true;
    std::vector<int> shown;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        applyThere = sheet.GetDlgItem(ui::ID_APPLY_NOW) != nullptr;
        // Each key goes to a control on the page then showing, so the order matters: Alt+S leads
        // from date to sample (1), Alt+O on to output (2), and Alt+D back to date (0).
        QTest::keyClick(sheet.datePage().GetDlgItem(1037)->widget(), Qt::Key_S, Qt::AltModifier);
        shown.push_back(sheet.GetActiveIndex());
        QTest::keyClick(sheet.samplePage().GetDlgItem(1013)->widget(), Qt::Key_O, Qt::AltModifier);
        shown.push_back(sheet.GetActiveIndex());
        QTest::keyClick(sheet.outputPage().GetDlgItem(1026)->widget(), Qt::Key_D, Qt::AltModifier);
        shown.push_back(sheet.GetActiveIndex());
        return int(ui::IDCANCEL);
    });
    CExportConfigSheet sheet(m_settings, tokens(), m_ports, nullptr, {}, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    EXPECT_FALSE(applyThere);
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0}));
}

TEST_F(ConfigurationSheetTest, F1AndTheHelpButtonsAskForTheTopicOfWhatIsShown) {
    std::vector<std::wstring> topics;
    // The hook collects the topics in the order they are asked for, and the expected list below
    // relies on that order: three sheet pages first, then the four dialogs.
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::PropertySheet) {
            auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
            QTest::keyClick(sheet.datePage().GetDlgItem(1037)->widget(), Qt::Key_F1);
            sheet.SetActivePage(1);
            QTest::keyClick(sheet.samplePage().GetDlgItem(1013)->widget(), Qt::Key_F1);
            sheet.SetActivePage(2);
            QTest::keyClick(sheet.outputPage().GetDlgItem(1026)->widget(), Qt::Key_F1);
            return int(ui::IDCANCEL);
        }
        // The Help button doesn't close a dialog, so the hook is asked a second time and has to
        // cancel, or the dialog would never end.
        if (request.round > 0)
            return int(ui::IDCANCEL);
        // These two dialogs are asked with F1 on one of their fields, 1028 in the raw byte dialog
        // and 1004 in the other; the format and delay dialogs fall through to the Help button.
        if (request.templateId == COutputFooterHeaderDlg::kTemplateId || request.templateId == CRawByteOutput::kTemplateId) {
            QTest::keyClick(request.window->GetDlgItem(request.templateId == CRawByteOutput::kTemplateId ? 1028 : 1004)
                                ->widget(),
                            Qt::Key_F1);
            return int(ui::IDCANCEL);
        }
        return int(ui::ID_HELP); // the dialog's "&Help" button
    });
    CExportConfigSheet sheet(m_settings, tokens(), m_ports, nullptr, {}, listValues);
    sheet.DoModal();
    COutputDataFormatDlg(L"VI", 0, 10, 0, 6, false).DoModal();
    CDelayConfigDlg(L"[DELAY, %d]").DoModal();
    CRawByteOutput().DoModal();
    COutputFooterHeaderDlg(L"COM1", L"Enter a Header String", L"", true, L"[DELAY, %d]").DoModal();
    // The installed hook refers to the local topics, so it has to go before that vector does.
    ui::setHelpHook({});
    const std::vector<std::wstring> expected = {
        L"orvanta.chm::/ORVANTA/Date_filter.htm",
        L"orvanta.chm::/ORVANTA/Sample_filter.htm",
        L"stdexport.chm::/stdexport/ASCII_port_output_introduction.htm",
        L"stdexport.chm::/stdexport/Format_data_output.htm",
        L"stdexport.chm::/stdexport/Delaying_serial_output.htm",
        L"stdexport.chm::/stdexport/ASCII_port_output_introduction.htm",
        L"stdexport.chm::/stdexport/Adding_a_header_footer.htm"};
    // Stops the test on a wrong count, since the loop indexes both vectors up to the expected
    // size.
    ASSERT_EQ(topics.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(topics[i].ends_with(L"/" + expected[i])) << i;
}

TEST_F(ConfigurationSheetTest, DateFieldsKeepTheirRangesWhileTypedAndTwoDigitsWhenLeft) {
    // The rows run in order on one open sheet, and each builds on what the earlier ones left: "25"
    // falls back to 07 only because the row before it set the hour to 7.
    const struct {
        int field;
        const wchar_t* typed;
        const wchar_t* whileTyped; // what the field shows at once
        const wchar_t* whenLeft;   // and once the focus has left it
    } cases[] = {
        {1026, L"7", L"7", L"07"},        // start hour
        {1026, L"25", L"07", L"07"},      // out of range: the last accepted value comes back
        {1026, L"", L"", L"07"},          // empty: the same
        {1027, L"60", L"00", L"00"},      // start minute
        {1028, L"5", L"5", L"05"},        // start second
        {1031, L"32", L"01", L"01"},      // start day, January
        {1030, L"203", L"203", L"2026"},  // start year: three digits are no year yet, and none when left
        {1030, L"1949", L"2026", L"2026"},
        {1030, L"2031", L"2031", L"2031"},
        {1033, L"2031", L"2031", L"2031"}, // end year
    };
    std::vector<std::pair<std::wstring, std::wstring>> shown;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDYES); // the second port has no template yet: go on
        if (request.round > 0)
            return int(ui::IDCANCEL);
        CSampleTimeFilterPage& page = static_cast<CExportConfigSheet*>(request.window)->datePage();
        for (const auto& c : cases) {
            page.SetDlgItemText(c.field, c.typed);
            // Read before the focus passes through, because leaving the field may rewrite it: "7"
            // is still "7" here and "07" afterwards.
            const std::wstring typed = page.GetDlgItemText(c.field);
            passFocusThrough(*page.GetDlgItem(c.field));
            shown.emplace_back(typed, page.GetDlgItemText(c.field));
        }
        return int(ui::IDOK);
    });
    CExportConfigSheet sheet(m_settings, tokens(), m_ports, nullptr, {}, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, cases[i].whileTyped) << i;
        EXPECT_EQ(shown[i].second, cases[i].whenLeft) << i;
    }
    // The sum of the accepted rows: year 2031, hour 7 and second 5, with the month, day and minute
    // as stored. Refused entries such as 60 or 1949 leave no trace.
    EXPECT_EQ(m_settings.start, L"01/01/2031 07:00:05");
    EXPECT_EQ(m_settings.end, L"01/31/2031 23:59:59");
}

TEST_F(ConfigurationSheetTest, TheExportActionChangesNothingButTheSettings) {
    // The configuration action's fixed answers; edit is the module's configuration run.
    struct Module : CASCIIPortOutput {
        Module() : CASCIIPortOutput(L"Test Export", L"", nullptr) {}
        bool UpdateExport() override { return true; }
        bool RunConfigurationSheet(CPortOutputConfig&) override { return false; }
    } module;
    // The test owns the action. It is declared after module and so destroyed first, while the
    // module that created it still exists.
    std::unique_ptr<Action> action(module.CreateConfigAction(0));
    auto* config = dynamic_cast<CExportConfigAction*>(action.get());
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->configured());
    EXPECT_FALSE(config->disabled());
    EXPECT_FALSE(config->running());
    EXPECT_EQ(config->tube(), -1);
    EXPECT_EQ(config->getProgress(), 0);
}

TEST(SampleFilterQuotingTest, SelectionTextsBecomeQuotedLists) {
    // An empty item between two commas is kept as '', but one at the start or end is dropped.
    // Quotes of either kind already around an item are taken off first, so nothing is quoted
    // twice.
    const struct {
        const wchar_t* text;
        const wchar_t* quoted;
    } cases[] = {{L"", L""}, {L"A, B", L"'A','B'"}, {L"A,,B", L"'A','','B'"}, {L",A", L"'A'"},
                 {L"A,", L"'A'"}, {L"'A', \"B\"", L"'A','B'"}};
    for (const auto& c : cases)
        EXPECT_EQ(CSamplesFilterPage::QuoteList(c.text, L'\''), c.quoted);
}

} // namespace

#include "plugins/framework/OutputDialogs.h"

namespace {

TEST_F(ConfigurationSheetTest, TheDelayDialogMakesTokensOfPausesTheSenderKeeps) {
    // The token holds milliseconds whatever the unit: 2 seconds give 2000, and 60 minutes give 60
    // * 60000 = 3600000. 61 minutes, 3660000, are already too long, and 999999999 seconds would
    // overflow a 32-bit count of milliseconds, so both must be refused, as is an empty field.
    const struct {
        const wchar_t* time;
        int unit; // radio button
        const wchar_t* token; // empty: refused, the dialog stays open
    } cases[] = {{L"2", 1034, L"[DELAY, 2000]"},
                 {L"250", 1033, L"[DELAY, 250]"},
                 {L"60", 1035, L"[DELAY, 3600000]"},
                 {L"61", 1035, L""},
                 {L"999999999", 1034, L""},
                 {L"", 1033, L""}};
    for (const auto& c : cases) {
        int rounds = 0;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (rounds++ > 0)
                return int(ui::IDCANCEL); // still open after OK: refused
            request.window->SetDlgItemText(1032, c.time);
            request.window->CheckRadioButton(1033, 1035, c.unit);
            return int(ui::IDOK);
        });
        CDelayConfigDlg dialog(L"[DELAY, %d]");
        const bool accepted = dialog.DoModal() == ui::IDOK;
        // A cancelled dialog counts as an empty token, which lets one comparison cover accepted
        // and refused cases alike.
        EXPECT_EQ(accepted ? dialog.token : std::wstring(), c.token) << c.time;
    }
}

TEST_F(ConfigurationSheetTest, TheSmallDialogsGiveTheirTokens) {
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.templateId == CRawByteOutput::kTemplateId) {
            // 256 doesn't fit in a byte, so the first OK is refused and the dialog asks again; the
            // second round's 13 is accepted and becomes the token.
            request.window->SetDlgItemText(1028, request.round == 0 ? L"256" : L"13");
            return int(ui::IDOK);
        }
        EXPECT_EQ(request.window->GetWindowText(), L"Format Data Output( Sample ID )");
        return int(ui::IDOK);
    });
    CRawByteOutput code;
    EXPECT_EQ(code.DoModal(), ui::IDOK);
    EXPECT_EQ(code.token, L"[ASCII,13]");
    // The numbers are the lowest and highest width, then the lowest and highest precision. OK
    // without touching a field gives 0 for both.
    COutputDataFormatDlg format(L"Sample ID", 0, 50, -1, 0, false);
    EXPECT_EQ(format.DoModal(), ui::IDOK);
    EXPECT_EQ(format.width, 0);
    EXPECT_EQ(format.precision, 0);
}

// The width, precision and iterations typed into their fields (all of each selected, then the
// digits) are the field's on Insert, held to the dialog's ranges, as the arrows' steps are.
TEST_F(ConfigurationSheetTest, TheFormatDialogTakesTheNumbersTypedIntoItsFields) {
    const struct {
        const char* width;
        const char* precision;
        const char* iterations;
        int expectedWidth, expectedPrecision, expectedIterations;
    } cases[] = {{"12", "5", "3", 12, 5, 3}, {"99", "9", "25", 20, 6, 20}, {"0", "0", "1", 0, 0, 1}};
    // Typed values within the ranges come back unchanged; those above are cut to the limit, so 99,
    // 9 and 25 become 20, 6 and 20.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // The first element is spelled out as std::pair so that the list has a type; the bare
            // braces after it convert to that type.
            for (const auto& [id, typed] : {std::pair{1011, c.width}, {1029, c.precision}, {1033, c.iterations}}) {
                QWidget* field = request.window->GetDlgItem(id)->widget();
                field->setFocus();
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(field, typed);
            }
            return int(ui::IDOK);
        });
        COutputDataFormatDlg format(L"Avg KV", 0, 20, 0, 6, true, true);
        // Differs from every precision in the table, so a result that merely kept the starting
        // value would fail.
        format.precision = 4;
        ASSERT_EQ(format.DoModal(), ui::IDOK);
        EXPECT_EQ(format.width, c.expectedWidth);
        EXPECT_EQ(format.precision, c.expectedPrecision);
        EXPECT_EQ(format.iterations, c.expectedIterations);
        EXPECT_TRUE(format.significantFigures);
    }
}

// The format dialog's caption names the field: however long, in every language, the title shows whole
// beside the title bar's buttons.
TEST(OutputFormatDialogTest, TheCaptionShowsWhole) {
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        // Set before the dialog is built, so that its texts and layout come from this language.
        platform::resources::setLanguageOverride(language);
        int width = 0, needed = 0;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            QWidget* window = request.window->widget();
            width = window->width();
            // The room needed is the title's width in the application font plus three title bar
            // heights, about one square for each button.
            needed = QFontMetrics(QApplication::font()).horizontalAdvance(window->windowTitle()) +
                     3 * window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
            return int(ui::IDCANCEL);
        });
        COutputDataFormatDlg(L"Absolute Viscosity of Blank at the Low Temperature", 0, 10, 0, 6, false).DoModal();
        EXPECT_GE(width, needed);
    }
    // Without this call the loop's last language, fr, would stay set for the tests that run
    // afterwards.
    platform::resources::setLanguageOverride("");
}

} // namespace
