// The tube page's question for a serial number that samples were already run with, against a real
// samples.mdb. A program of its own: it points the data folder at a test database.

#include "legacygui/config/CTubeCfgVw.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/ui/ModalHook.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class TubeSerialNumberTest : public ConfigViewTest {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        ConfigViewTest::SetUp();
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = L"T1";
        m_driver->Data().tubes[1].name = L"T2";
    }
};

TEST_F(TubeSerialNumberTest, ANumberSamplesWereRunWithIsConfirmedAnotherIsTaken) {
    Sample sample;
    sample.description = L"OIL";
    sample.tray = L"USED7"; // the Tray column keeps the tube's serial number
    ASSERT_NE(0, GetSampleArchive()->storeSample(&sample));

    std::vector<std::wstring> texts;
    int answer = ui::IDNO;
    ui::ScopedModalHook answers([&](ui::ModalRequest& request) { return texts.push_back(request.text), answer; });
    auto* view = open<CTubeCfgVw>(5); // "Tube Configuration"
    ASSERT_TRUE(view);
    CTubeSetup& page = view->TubePage(0);
    const struct {
        const wchar_t* serial;
        int answer;
        bool asked, left;
        const wchar_t* kept;
    } cases[] = {{L"USED7", ui::IDNO, true, false, L"T1"},
                 {L"USED7", ui::IDYES, true, true, L"USED7"},
                 {L"USED7", ui::IDNO, false, true, L"USED7"}, // now the page's own number
                 {L"USED", ui::IDNO, false, true, L"USED"}};  // the whole number, not a part
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.serial) << " " << c.answer);
        texts.clear();
        answer = c.answer;
        page.SetDlgItemText(CTubeSetup::kSerial, c.serial);
        EXPECT_EQ(page.OnKillActive(), c.left);
        EXPECT_EQ(texts.size(), c.asked ? 1u : 0u);
        if (c.asked && !texts.empty()) {
            EXPECT_EQ(texts[0], L"You have entered a tube serial number which has already been used to run samples. "
                                L"Tube serial numbers should be unique, so please confirm that you wish to keep this "
                                L"serial number.");
        }
        EXPECT_EQ(page.Working().name, c.kept);
    }
}

} // namespace
} // namespace LX_41
