// The MiniLX views that read samples.mdb, against a real one and the simulated MiniLX in virtual time:
// the tube page's check of a serial number already used, and the calibration view:
// the samples of the tube listed, a fit of the selected ones, "Update bulb" taking the constants into
// the instrument and keeping the tube's record with the other bulb's lines, the stored record shown,
// and its print on as many pages as its lines need. A program of its own: it points the data folder
// at a test database.

#include "minilxgui/calibration/C_CalVw.h"
#include "minilxgui/calibration/C_PrintCalAction.h"
#include "minilxgui/config/CTubeCfgVw.h"
#include "minilxgui/tests/TrayTestSupport.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "minilx/driver/C_Viscometer.h"
#include "platform/system/Resources.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/tests/PdfText.h"
#include "viscocommon/ArchiveException.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using LX_41::kCalibrationFieldEnd;

class CalibrationViewTest : public test::MiniLXViewTest {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        MiniLXViewTest::SetUp();
        if (HasFatalFailure())
            return;
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.serialNumber = L"A11";
        m_driver->Data().tube.targetTemperature = 40.0;
        m_driver->Data().tube.c = {1.0, 1.0};
        m_driver->Data().tube.e = {0.0, 0.0};
    }
    // A sample run on bulb `bulb` of tube tray whose flow time gives known exactly with C 0.01 and
    // the given E.
    static void store(const std::wstring& tray, double known, int bulb = 1, double e = 0.5,
                      double temperature = 40.0, double daysAgo = 0) {
        Sample sample;
        sample.description = L"K" + std::to_wstring(int(known));
        sample.tray = tray;
        sample.bulb = bulb;
        sample.knownViscosity = known;
        double t = known / 0.01;
        for (int i = 0; i < 8; ++i)
            t = (known + e / (t * t)) / 0.01;
        sample.averageDatum = t;
        sample.averageTemperature = temperature;
        sample.timestamp.setValue(sample.timestamp.value() - daysAgo);
        ASSERT_NE(0, GetSampleArchive()->storeSample(&sample));
    }
    C_CalVw* open() { return open(*m_driver); }
    C_CalVw* open(C_Viscometer& instrument) { return MiniLXViewTest::open<C_CalVw, C_CalAction>(instrument); }
    static ui::CListCtrl& list(C_CalVw& view) { return *view.GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList); }
    static void selectAll(C_CalVw& view) {
        for (int row = 0; row < list(view).GetItemCount(); ++row)
            list(view).SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // Moves the bulb spin as a click on it does.
    static void chooseBulb(C_CalVw& view, int bulb) {
        view.GetDlgItemAs<ui::CSpinButtonCtrl>(C_CalVw::kBulbSpin)->SetPos(bulb);
        view.SendMessage(C_CalVw::kRefreshMessage, 0, 0);
    }
    std::wstring record() {
        std::wstring text;
        try {
            GetAnalysisArchive()->loadState(m_port + L":1-A11:40.00.MINILXCAL", L"TLXCAL", text);
        } catch (const ArchiveException&) {
            text.clear();
        }
        return text;
    }
    static std::vector<std::wstring> lines(const std::wstring& text) {
        std::vector<std::wstring> out;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }
};

TEST_F(CalibrationViewTest, AFitOfTheSelectedSamplesUpdatesTheBulbAndKeepsTheOtherBulbsLines) {
    store(L"A11", 10.0);
    store(L"A11", 20.0);
    store(L"A11", 30.0);
    store(L"A'11", 15.0);              // another tube, whose name a query built as text would break on
    store(L"A11", 15.0, 1, 0.5, 40.06); // too far from the bath temperature
    store(L"A11", 15.0, 1, 0.5, 40.0, 3.0); // older than the one day chosen
    store(L"A11", 15.0, 2);              // the other bulb
    // The stored record of an earlier calibration: a line of each bulb.
    const wchar_t sep = kCalibrationFieldEnd;
    std::wstring old = L"d\nu\nt\n\n1\0212\0213\0214\0210\0211\n";
    old += std::wstring(L"0") + sep + L"0" + sep + L"old bulb 1\n";
    old += std::wstring(L"0") + sep + L"1" + sep + L"old bulb 2\n";
    GetAnalysisArchive()->storeState(m_port + L":1-A11:40.00.MINILXCAL", L"TLXCAL", old);

    C_CalVw* view = open();
    ASSERT_TRUE(view);
    ASSERT_EQ(3, list(*view).GetItemCount());
    EXPECT_EQ(L"1.00000", view->GetDlgItemText(C_CalVw::kC));

    list(*view).SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"1.00000", view->GetDlgItemText(C_CalVw::kC)) << "one sample changes nothing";
    selectAll(*view);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"0.01000", view->GetDlgItemText(C_CalVw::kC));
    EXPECT_EQ(L"0.50000", view->GetDlgItemText(C_CalVw::kE));
    EXPECT_EQ(L"0.000 %", list(*view).GetItemText(2, 6));

    click(*view, C_CalVw::kUpdate);
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_DOUBLE_EQ(0.01, m_driver->Data().tube.c[0]);
        EXPECT_DOUBLE_EQ(1.0, m_driver->Data().tube.c[1]);
    }
    // One form of the instrument's key, the configuration views' own.
    EXPECT_EQ(1u, m_services->stored().count(L"MiniLX" + m_port + L":1"));
    const std::vector<std::wstring> kept = lines(record());
    ASSERT_EQ(9u, kept.size());
    EXPECT_EQ(L"tester", kept[1]);
    EXPECT_EQ(L"40.000 \u00B0C", kept[2]);
    EXPECT_EQ(std::wstring(L"0.01000") + sep + L"0.50000" + sep + L"1.00000" + sep + L"0.00000" + sep + L"0.00000" +
                  sep + L"1.00000",
              kept[4]);
    EXPECT_EQ(std::wstring(L"0") + sep + L"1" + sep + L"old bulb 2", kept[5]);
    for (std::size_t i = 6; i < 9; ++i)
        EXPECT_EQ(0u, kept[i].find(std::wstring(L"0") + sep + L"0" + sep)) << i;
    EXPECT_EQ(3u, LX_41::RecordLinesOf(record(), 0, 0).size());
    EXPECT_TRUE(m_services->reports().empty());

    click(*view, C_CalVw::kToggle);
    EXPECT_TRUE(view->ShowingRecord());
    EXPECT_EQ(3, list(*view).GetItemCount());
    EXPECT_EQ(L"K10", list(*view).GetItemText(0, 1));
    EXPECT_FALSE(view->GetDlgItem(C_CalVw::kUpdate)->IsWindowEnabled());
    EXPECT_EQ(L"Display Sample Data", view->GetDlgItemText(C_CalVw::kToggle));
}

TEST_F(CalibrationViewTest, TheLimitOfEOnBulbTwoAndAnUncalibratedBulb) {
    for (double known : {10.0, 20.0, 30.0})
        store(L"A11", known, 2, 55.0);
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    chooseBulb(*view, 2);
    ASSERT_EQ(3, list(*view).GetItemCount());
    selectAll(*view);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"40.00000", view->GetDlgItemText(C_CalVw::kE));
    view->CheckDlgButton(C_CalVw::kLimitE, 0);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"55.00000", view->GetDlgItemText(C_CalVw::kE));

    // No record: the list says so, the edits stay, and the missing record is reported.
    click(*view, C_CalVw::kToggle);
    ASSERT_EQ(1, list(*view).GetItemCount());
    EXPECT_EQ(L"THIS BULB HAS NOT BEEN CALIBRATED!", list(*view).GetItemText(0, 0));
    EXPECT_EQ(495, list(*view).GetColumnWidth(0)) << "the note is not cut to the date column's share";
    EXPECT_EQ(L"55.00000", view->GetDlgItemText(C_CalVw::kE));
    EXPECT_EQ(1u, m_services->reports().size());
}

// A record that cannot be read is not taken for a missing one: the update leaves it as it was.
TEST_F(CalibrationViewTest, ARecordThatCannotBeReadIsNotReplaced) {
    store(L"A11", 10.0);
    store(L"A11", 20.0);
    GetAnalysisArchive()->storeState(m_port + L":1-A11:40.00.MINILXCAL", L"OTHER", L"kept\n");
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    selectAll(*view);
    click(*view, C_CalVw::kCalculate);
    click(*view, C_CalVw::kUpdate);
    std::wstring text;
    GetAnalysisArchive()->loadState(m_port + L":1-A11:40.00.MINILXCAL", L"OTHER", text);
    EXPECT_EQ(L"kept\n", text);
    EXPECT_EQ(1u, m_services->reports().size());
}

// The instrument's settings reach one record whether the key is written "MINILX" or "MiniLX".
TEST_F(CalibrationViewTest, BothFormsOfTheInstrumentKeyReachOneRecord) {
    GetInstrumentArchive()->saveSettings(L"MINILX" + m_port + L":1", m_driver.get());
    {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.serialNumber = L"changed";
    }
    GetInstrumentArchive()->loadSettings(L"MiniLX" + m_port + L":1", m_driver.get(), 15);
    std::lock_guard lock(m_driver->Data());
    std::lock_guard tube(m_driver->Data().tube);
    EXPECT_EQ(L"A11", m_driver->Data().tube.serialNumber);
}

TEST_F(CalibrationViewTest, TheRecordPrintsOnAsManyPagesAsItNeeds) {
    for (int i = 0; i < 60; ++i)
        store(L"A11", 10.0 + i);
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    ASSERT_EQ(60, list(*view).GetItemCount());
    selectAll(*view);
    const std::filesystem::path pdf = archivetest::TestHome::instance().folder() / "calibration.pdf";
    {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::PrintDialog)
                return ui::IDCANCEL;
            request.path = pdf.wstring();
            return ui::IDOK;
        });
        click(*view, C_CalVw::kPrint);
    }
    const std::optional<std::string> text = pdftext::read(pdf.string());
    ASSERT_TRUE(text);
    std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
    std::filesystem::copy_file(pdf, ORVANTA_ARTIFACT_DIR "/minilx_calibration.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_GE(std::count(text->begin(), text->end(), '\f'), 2) << "more than one page";
    for (const char* shown : {"C constant", "1.00000", "Known KV", "K10", "K69"})
        EXPECT_NE(std::string::npos, text->find(shown)) << shown;
}

TEST_F(CalibrationViewTest, OneCalibrationViewInTheModuleAndItsPictures) {
    store(L"A11", 10.0);
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    // Another instrument's calibration only brings the open view forward.
    {
        auto other = makeDriver(m_port + L"b");
        ASSERT_TRUE(other);
        EXPECT_FALSE(open(*other));
        other.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port + L"b");
    }
    ASSERT_TRUE(view->IsWindow());
    for (const char* language : {"en", "ru", "fr"}) {
        view->GetParentFrame()->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
        platform::resources::setLanguageOverride(language);
        view = open();
        ASSERT_TRUE(view);
        EXPECT_EQ(platform::ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{})
            << language;
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        ui::saveWindowImage(*view->GetParentFrame(),
                            std::string(ORVANTA_ARTIFACT_DIR "/minilx_calibration.") + language + ".png");
    }
}

// The certificate lists this MiniLX's records only, whatever case the suffix was stored in, and
// prints the chosen one with the instrument's name and serial number.
TEST_F(CalibrationViewTest, TheCertificateListsThisInstrumentsRecordsAndPrintsTheChosenOne) {
    store(L"A11", 10.0);
    store(L"A11", 20.0);
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().serialNumber = L"ML-0042";
    }
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    selectAll(*view);
    click(*view, C_CalVw::kCalculate);
    click(*view, C_CalVw::kUpdate);
    ASSERT_FALSE(record().empty());
    const std::wstring oldKeyRecord = L"x\n";
    GetAnalysisArchive()->storeState(m_port + L":1-B7:25.00.MiniLXCAL", L"TLXCAL", oldKeyRecord);
    GetAnalysisArchive()->storeState(m_port + L"x:1-C9:40.00.MINILXCAL", L"TLXCAL", oldKeyRecord);
    GetAnalysisArchive()->storeState(m_port + L":1-D4:40.00.LX41CAL", L"TLXCAL", oldKeyRecord);

    // The certificates stay in the test's own folder: the artifacts' folder is shared by copies of the
    // program that run side by side.
    const auto certificate = [](const std::string& language) {
        return archivetest::TestHome::instance().folder() / ("minilx_certificate." + language + ".pdf");
    };
    std::vector<std::wstring> listed;
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        const std::filesystem::path pdf = certificate(language);
        std::filesystem::remove(pdf);
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            switch (request.kind) {
            case ui::ModalKind::Dialog: {
                auto* rows = request.window->GetDlgItemAs<ui::CListCtrl>(LX_41::PrintCalSelDialog::kList);
                listed.clear();
                for (int row = 0; row < rows->GetItemCount(); ++row)
                    listed.push_back(rows->GetItemText(row, 0) + L" " + rows->GetItemText(row, 1));
                for (int row = 0; row < rows->GetItemCount(); ++row)
                    rows->SetItemState(row, rows->GetItemText(row, 0) == L"A11" ? ui::LVIS_SELECTED : 0,
                                       ui::LVIS_SELECTED);
                return ui::IDOK;
            }
            case ui::ModalKind::PrintDialog:
                request.path = pdf.wstring();
                return ui::IDOK;
            default:
                return ui::IDCANCEL;
            }
        });
        auto action = C_PrintCalAction::Create(*m_driver);
        EXPECT_EQ(L"Print Calibration Action", action->getName());
        EXPECT_FALSE(action->edit());
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        std::filesystem::copy_file(pdf, std::string(ORVANTA_ARTIFACT_DIR "/minilx_certificate.") + language + ".pdf",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ((std::vector<std::wstring>{L"A11 40.00", L"B7 25.00"}), listed);
    const std::optional<std::string> text = pdftext::read(certificate("en").string());
    ASSERT_TRUE(text);
    for (const char* shown : {"TUBE CALIBRATION CERTIFICATE", "MiniLX", "ML-0042", "A11", "K10", "K20", "10.00 cSt",
                              "0.01000", "40.000 °C", "tester"})
        EXPECT_NE(std::string::npos, text->find(shown)) << shown;
    EXPECT_EQ(std::string::npos, text->find("C9"));
}

// A serial number that already ran samples is kept only when confirmed.
TEST_F(CalibrationViewTest, ATubeSerialNumberAlreadyUsedIsConfirmed) {
    store(L"B2", 10.0);
    auto* view = MiniLXViewTest::open<CTubeCfgVw, CTubeConfigAction>();
    ASSERT_TRUE(view);
    int asked = 0;
    int answer = ui::IDNO;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        EXPECT_EQ(0u, request.text.rfind(L"You have entered a tube serial number which has already been used", 0));
        ++asked;
        return answer;
    });
    CTubeSetup& page = view->TubePage();
    for (const wchar_t* unused : {L"A11", L"C3"}) { // the tube's own, and one that ran nothing
        page.SetDlgItemText(CTubeSetup::kSerial, unused);
        EXPECT_TRUE(page.OnKillActive());
    }
    EXPECT_EQ(0, asked);
    page.SetDlgItemText(CTubeSetup::kSerial, L"B2");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(1, asked);
    answer = ui::IDYES;
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(L"B2", page.Copy().serialNumber);
    EXPECT_TRUE(m_services->reports().empty());
}

} // namespace
} // namespace MINI_LX
