// The settings report printed to a PDF and read back: a general page and one page per tube, the
// check-standard prompt with each count in its own part, a fast-run tube without a third bulb.

#include "legacygui/print/CPrintConfigAction.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "platform/ui/tests/PdfText.h"

#include <QTemporaryDir>

#include <algorithm>
#include <regex>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class CPrintConfigActionTest : public ConfigViewTest {
protected:
    QTemporaryDir folder;
    std::string pdf() const { return folder.filePath("settings.pdf").toStdString(); }
    // The pages' texts; nothing when the dialog was cancelled.
    std::optional<std::string> print(int answer = ui::IDOK) {
        // Each report on a new file: an existing one would first be asked about.
        std::filesystem::remove(pdf());
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            const std::string path = pdf();
            request.path = std::wstring(path.begin(), path.end());
            return answer;
        });
        CPrintConfigAction action(*m_driver);
        if (!action.edit())
            return std::nullopt;
        return pdftext::read(pdf());
    }
};

TEST_F(CPrintConfigActionTest, PrintsAGeneralPageAndOnePageATube) {
    {
        std::lock_guard lock(m_driver->Data());
        ViscometerData& data = m_driver->Data();
        data.promptByDays = 1;
        data.promptBySamples = 1;
        data.checkStandardDays = 7;
        data.checkStandardSamples = 25;
        data.dualSolvent = 0;
        data.tubes[0].name = L"A11";
        data.tubes[1].fastRun = 1;
    }
    const std::optional<std::string> text = print();
    ASSERT_TRUE(text);
    EXPECT_EQ(3, std::count(text->begin(), text->end(), '\f'));
    const std::string general = text->substr(0, text->find('\f'));
    EXPECT_NE(std::string::npos, general.find("After7 Days / 25 Samples")) << general;
    EXPECT_NE(std::string::npos, general.find("Configuration ID :"));
    const std::size_t second = text->find('\f') + 1;
    const std::string tube1 = text->substr(second, text->find('\f', second) - second);
    const std::string tube2 = text->substr(text->find('\f', second) + 1);
    for (const char* shown : {"Tray 1 Settings :", "A11", "Bulb 3", "Use Percent", "Bath Temperature (40.00 °C)",
                              "1.0000 cSt/s", "120 s"})
        EXPECT_NE(std::string::npos, tube1.find(shown)) << shown;
    EXPECT_EQ(std::string::npos, tube1.find("Use Solvent A :")) << "no dual-solvent option";
    EXPECT_NE(std::string::npos, tube2.find("Fast Run"));
    EXPECT_EQ(std::string::npos, tube2.find("Bulb 3"));

    std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
    std::filesystem::copy_file(pdf(), ORVANTA_ARTIFACT_DIR "/lx41_settings_report.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    platform::resources::setLanguageOverride("ru");
    const std::optional<std::string> russian = print();
    platform::resources::setLanguageOverride("");
    ASSERT_TRUE(russian);
    EXPECT_NE(std::string::npos, russian->find("Через 7 дн. / 25 обр.")) << *russian;
    // Each tube's page in Russian: the units, and the date at the foot of every page as Russian writes it.
    const std::string russianTube = russian->substr(russian->find('\f') + 1);
    for (const char* shown : {"Температура бани (40.00 °C)", "1.0000 сСт/с", "сСт·с²", "120 с"})
        EXPECT_NE(std::string::npos, russianTube.find(shown)) << shown << "\n" << russianTube;
    EXPECT_EQ(std::string::npos, russianTube.find("cSt")) << russianTube;
    const std::regex russianDate(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");
    EXPECT_EQ(std::distance(std::sregex_iterator(russian->begin(), russian->end(), russianDate), std::sregex_iterator()),
              3)
        << *russian;
    std::filesystem::copy_file(pdf(), ORVANTA_ARTIFACT_DIR "/lx41_settings_report_ru.pdf",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(CPrintConfigActionTest, ACancelledPrintDialogPrintsNothing) {
    EXPECT_FALSE(print(ui::IDCANCEL));
    EXPECT_FALSE(std::filesystem::exists(pdf()));
}

} // namespace
} // namespace LX_41
