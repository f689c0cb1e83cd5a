// The calibration view against a real samples.mdb: the standards of the tube listed, a fit of the
// selected ones, "Update bulb" taking the constants into the instrument and keeping a record, the
// stored record shown. A program of its own: it points the data folder at a test database.

#include "legacygui/calibration/C_CalAction.h"
#include "legacygui/calibration/C_CalVw.h"
#include "legacygui/calibration/CalibrationRecord.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "platform/ui/CListCtrl.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class CalibrationViewTest : public ConfigViewTest {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        ConfigViewTest::SetUp();
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = L"A11";
        m_driver->Data().tubes[0].targetTemperature = 40.0;
    }
    // A standard run on tube serial tray whose flow time gives known exactly with C 0.01, E 0.5.
    static void store(const std::wstring& tray, double known, double temperature = 40.0, double daysAgo = 0) {
        Sample sample;
        sample.description = L"K" + std::to_wstring(int(known));
        sample.tray = tray;
        sample.bulb = 1;
        sample.knownViscosity = known;
        // t solves 0.01·t − 0.5/t² = known closely enough for a known far above E/t².
        double t = known / 0.01;
        for (int i = 0; i < 5; ++i)
            t = (known + 0.5 / (t * t)) / 0.01;
        sample.averageDatum = t;
        sample.averageTemperature = temperature;
        sample.timestamp.setValue(sample.timestamp.value() - daysAgo);
        ASSERT_NE(0, GetSampleArchive()->storeSample(&sample));
    }
    C_CalVw* open() {
        m_action = std::make_unique<C_CalAction>(*m_driver);
        auto* client = dynamic_cast<CViewAction*>(m_action.get());
        auto window = reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(client->performCreation()));
        auto* frame = window ? dynamic_cast<CChildFrame*>(ui::CWnd::FromHandle(window)) : nullptr;
        return frame ? dynamic_cast<C_CalVw*>(frame->getActiveView()) : nullptr;
    }
};

TEST_F(CalibrationViewTest, FitsSelectedStandardsUpdatesTheBulbAndShowsTheRecord) {
    store(L"A11", 10.0);
    store(L"A11", 20.0);
    store(L"A11", 30.0);
    store(L"A11", 15.0, 40.06);     // too far from the tube's temperature
    store(L"B22", 15.0);            // another tube
    store(L"A11", 15.0, 40.0, 3.0); // older than the one day chosen

    C_CalVw* view = open();
    ASSERT_TRUE(view);
    auto* list = view->GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList);
    ASSERT_EQ(3, list->GetItemCount());
    EXPECT_EQ(L"A11", view->GetDlgItemText(C_CalVw::kSerial));

    list->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"1.00000", view->GetDlgItemText(C_CalVw::kC)) << "one standard changes nothing";
    list->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list->SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"0.01000", view->GetDlgItemText(C_CalVw::kC));
    EXPECT_EQ(L"0.50000", view->GetDlgItemText(C_CalVw::kE));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(L"0.000 %", list->GetItemText(row, 6));

    click(*view, C_CalVw::kUpdate);
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_DOUBLE_EQ(0.01, m_driver->Data().tubes[0].c[0]);
        EXPECT_NEAR(0.5, m_driver->Data().tubes[0].e[0], 1e-9);
    }
    EXPECT_EQ(1u, m_services->stored().count(settingsKey()));
    std::wstring record;
    GetAnalysisArchive()->loadState(CalibrationRecordName(m_port, L'3', L"A11", 40.0), kCalibrationRecordType, record);
    EXPECT_EQ(3u, RecordLinesOf(record, 0, 0).size());
    EXPECT_EQ(L"tester", ParseCalibrationSheet(record).calibratedBy);

    click(*view, C_CalVw::kToggle);
    EXPECT_TRUE(view->ShowingRecord());
    EXPECT_EQ(3, list->GetItemCount());
    EXPECT_FALSE(view->GetDlgItem(C_CalVw::kUpdate)->IsWindowEnabled());
    saveImage(*view->GetParentFrame(), "lx41_calibration_record.png");
    click(*view, C_CalVw::kToggle);
    EXPECT_TRUE(guitest::pumpUntil([&] { return list->GetItemCount() == 3 && !view->ShowingRecord(); }));

    for (const char* language : {"ru", "en"}) {
        view->GetParentFrame()->DestroyWindow();
        guitest::pumpFor(std::chrono::milliseconds(1));
        platform::resources::setLanguageOverride(language);
        view = open();
        ASSERT_TRUE(view);
        saveImage(*view->GetParentFrame(), std::string("lx41_calibration_") + language + ".png");
    }
}

TEST_F(CalibrationViewTest, AnUncalibratedBulbSaysSo) {
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    click(*view, C_CalVw::kToggle);
    auto* list = view->GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList);
    ASSERT_EQ(1, list->GetItemCount());
    EXPECT_EQ(L"THIS BULB HAS NOT BEEN CALIBRATED!", list->GetItemText(0, 0));
    EXPECT_EQ(1u, m_services->reports().size()) << "the missing record is reported";
}

} // namespace
} // namespace LX_41
