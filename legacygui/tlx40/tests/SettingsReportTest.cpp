// The TLX-40's settings report printed to PDF and read back: the tube pages have no over-draw row
// and give the soak times in seconds, a fast-run tube has two bulb columns, and without the
// dual-solvent option the solvent rows are left out and the rows below move up.

#include "appcore/tests/CoreUiTestSupport.h"

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "legacygui/tlx40/Tlx40Windows.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/PdfText.h"
#include "utilities/ManualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace LX_40 {
namespace {

namespace ui = platform::ui;
using namespace LX_41::test;

// Each test gets a driver on a scripted peer with two differently configured tubes. The tests call
// print, which runs the real report action into a temporary PDF and returns its pages, and then
// search those pages as text.
class Tlx40SettingsReportTest : public coretest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterTlx40Windows();
        LX_41::ViscometerSetup setup =
            ScriptedSetup(kPort, std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Real, kTlx40Status),
                          std::make_shared<RecordingServices>(), std::make_shared<HVXCMN::ManualClock>());
        // The profile and the model reply have to be in the setup before Create, which builds the
        // driver from it.
        setup.profile = &Tlx40Profile();
        setup.modelReply = L"3QMTLX40DL01.00SN40";
        m_driver = CTlx40Viscometer::Create(setup);
        // Held to the end of SetUp, so both tubes are changed under one lock.
        std::lock_guard lock(m_driver->Data());
        for (std::size_t tube = 0; tube < 2; ++tube) {
            LX_41::ViscometerSettings& settings = m_driver->Data().tubes[tube];
            // Tube 0 runs normally and tube 1 fast, so one printed report shows both the
            // three-bulb and the two-bulb layout.
            settings.fastRun = tube == 1;
            settings.soak = {30, 40, 50};
            settings.soakUnits = 1; // a unit the TLX-40 does not have: still seconds
            settings.solventSelection = 1;
        }
    }
    void TearDown() override {
        // The driver goes first, so that the port is not closed under a driver still using it.
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(kPort);
        UiTest::TearDown();
    }
    // The report's pages, as text or as word boxes.
    std::vector<std::string> print(bool dualSolvent, bool boxes = false) {
        {
            // This block ends the lock before the action runs, so the report is not made while
            // this thread still holds the data.
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().dualSolvent = dualSolvent ? 1 : 0;
        }
        // The folder and the PDF in it are deleted when print returns, so the file is read, and
        // copied if wanted, before then.
        QTemporaryDir folder;
        const std::string pdf = folder.filePath("settings.pdf").toStdString();
        // Answers the report's modal request with the file path and OK. It must be in place before
        // edit(), or nothing would supply the path.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            request.path = std::wstring(pdf.begin(), pdf.end());
            return int(ui::IDOK);
        });
        std::unique_ptr<Action> report(m_driver->createAction(3));
        EXPECT_TRUE(report->edit());
        // Only the dual-solvent text run leaves a copy, so the other runs do not overwrite the
        // artifact with a different layout.
        if (dualSolvent && !boxes) {
            std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
            std::filesystem::copy_file(pdf, ORVANTA_ARTIFACT_DIR "/lx40_settings_report.pdf",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const std::optional<std::string> text = pdftext::read(pdf, boxes);
        EXPECT_TRUE(text);
        // Pages end with a form feed, or are XHTML page elements.
        const std::string end = boxes ? "</page>" : "\f";
        std::vector<std::string> pages;
        // Each page runs up to its end mark, and text after the last mark is dropped: "A\fB\f"
        // gives "A" and "B". Stepping by one character leaves "/page>" at the head of later XHTML
        // pages, which the searches ignore. An unreadable PDF gives no pages, and the callers'
        // size checks then fail.
        for (std::size_t start = 0, at; text && (at = text->find(end, start)) != std::string::npos; start = at + 1)
            pages.push_back(text->substr(start, at - start));
        return pages;
    }
    // The top of the first word of that text on the page's word boxes.
    static double top(const std::string& page, const std::string& word) {
        // The word must fill its whole element, from the tag's ">" to the next "<". It goes into
        // the pattern unescaped, so pass plain letters only. A word that is not found gives -1,
        // which no real position has.
        const std::regex box("yMin=\"([0-9.]+)\"[^>]*>" + word + "<");
        std::smatch match;
        return std::regex_search(page, match, box) ? std::stod(match[1]) : -1;
    }

    static constexpr const wchar_t* kPort = L"sRP40";
    std::unique_ptr<CTlx40Viscometer> m_driver;
};

TEST_F(Tlx40SettingsReportTest, TubePagesHaveNoOverdrawRowAndSoakTimesInSeconds) {
    const std::vector<std::string> pages = print(true);
    ASSERT_EQ(pages.size(), 3u) << "the general page and one per tube";
    for (std::size_t tube = 0; tube < 2; ++tube) {
        SCOPED_TRACE(tube);
        // Page 0 is the general page, so tube 0 is on page 1 and tube 1 on page 2.
        const std::string& page = pages[tube + 1];
        EXPECT_NE(page.find("Tray " + std::to_string(tube + 1) + " Settings :"), std::string::npos) << page;
        EXPECT_EQ(page.find("Overdraw"), std::string::npos) << page;
        EXPECT_NE(page.find("Use Solvent A :"), std::string::npos) << page;
        EXPECT_NE(page.find("Use Solvent B :"), std::string::npos);
        // Soak values 30 and 40 must print as seconds although soakUnits is 1; " +" allows for the
        // varying gaps between columns in the extracted text.
        EXPECT_TRUE(std::regex_search(page, std::regex("Thermal Soak Time +30 s +40 s"))) << page;
        EXPECT_FALSE(std::regex_search(page, std::regex("[0-9] min")));
        // Compares two truths: tube 0 must have the text and tube 1 must not. The third soak time,
        // 50 s, belongs to the third bulb and so follows the same rule.
        EXPECT_EQ(tube == 0, page.find("Bulb 3") != std::string::npos) << "a fast-run tube has two bulbs";
        EXPECT_EQ(tube == 0, page.find("50 s") != std::string::npos);
    }
    EXPECT_NE(pages[1].find("Normal"), std::string::npos);
    EXPECT_NE(pages[2].find("Fast Run"), std::string::npos);
}

TEST_F(Tlx40SettingsReportTest, WithoutDualSolventTheRowsBelowMoveUpByTwo) {
    const std::vector<std::string> dual = print(true, true), single = print(false, true);
    ASSERT_EQ(dual.size(), 3u);
    ASSERT_EQ(single.size(), 3u);
    // In the word boxes each word is an element of its own, hence the search for ">Solvent<"
    // instead of a whole row label.
    EXPECT_EQ(single[1].find(">Solvent<"), std::string::npos) << "no solvent rows";
    EXPECT_NE(dual[1].find(">Solvent<"), std::string::npos);
    // Two rows of 20 hundredths of an inch: 28.8 points.
    for (const char* word : {"Calculation", "Thermal"}) {
        SCOPED_TRACE(word);
        const double with = top(dual[1], word), without = top(single[1], word);
        // Rules out the -1 of a missing word before the two positions are subtracted.
        ASSERT_GT(with, 0);
        ASSERT_GT(without, 0);
        // Positions grow down the page, so the dual-solvent report has the larger value: 2 rows x
        // 0.20 inch x 72 points = 28.8.
        EXPECT_NEAR(with - without, 28.8, 0.5);
    }
    EXPECT_NEAR(top(dual[1], "Wash"), top(single[1], "Wash"), 0.01) << "the rows above stay";
}

} // namespace
} // namespace LX_40
