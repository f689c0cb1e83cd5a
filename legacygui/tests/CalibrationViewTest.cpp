// The calibration view against a real samples.mdb: the standards of the tube listed, a fit of the
// selected ones, "Update bulb" taking the constants into the instrument and keeping a record, the
// stored record shown; the same view for each model of the family, each keeping its own records. A
// program of its own: it points the data folder at a test database.

#include "legacygui/calibration/C_CalAction.h"
#include "legacygui/calibration/C_CalVw.h"
#include "legacygui/calibration/C_PrintCalAction.h"
#include "legacygui/calibration/CalibrationRecord.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/PdfText.h"
#include "viscocommon/ArchiveException.h"
#include "platform/ui/TestSupport.h"

#include <cwctype>
#include <fstream>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// A model of the family: its driver profile and the model reply of its instrument.
struct Model {
    // A function, not an object, so the table below can be built without calling into a profile.
    // Tests compare the addresses of the returned profiles to tell models apart.
    const LegacyProfile& (*profile)();
    const wchar_t* reply;
};
const Model kModels[] = {{Tlx41Profile, L"3QMTLX41DH01.03SN77"},
                         {LX_42::Tlx42Profile, L"3QMTLX42DL02.04SN77"},
                         {LX_40::Tlx40Profile, L"3QMTLX42DL01.00SN77"}};

// Fixture that opens the calibration view on a running driver and a fresh sample database. The
// overrides below all go through model(), so a derived fixture changes driver, instrument and
// reply by overriding that one method. Tests store standards first and open the view afterwards.
class CalibrationViewTest : public ConfigViewTest {
protected:
    void SetUp() override {
        // Before the driver starts, so that samples and records of an earlier test can't appear in
        // the list or in the report counts.
        archivetest::TestHome::instance().recreateDatabase();
        // The base fixture registers the view actions for the LX41 only; without this the
        // catalogues of the other models would not open the view.
        RegisterViewActions(profile().model);
        ConfigViewTest::SetUp();
        // The driver is already running after the base SetUp, so its data is changed under its
        // lock.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = L"A11";
        // store() uses the same 40.0 by default and record() builds the record name from it; a
        // change here must be made in both.
        m_driver->Data().tubes[0].targetTemperature = 40.0;
    }
    virtual const Model& model() const { return kModels[0]; }
    const LegacyProfile& profile() const { return model().profile(); }
    std::shared_ptr<ScriptedPeer> makePeer() override {
        // The scripted instrument has to answer in the status layout the profile reads, or the
        // base SetUp never sees its first poll answered.
        return std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Real, profile().status);
    }
    void configure(ViscometerSetup& setup) override {
        // Runs after the base has filled in its LX41 defaults, so these two values replace them.
        // Profile and reply must belong to the same model.
        setup.profile = &profile();
        setup.modelReply = model().reply;
    }
    // A standard run on tube serial tray whose flow time gives known exactly with C 0.01, E 0.5.
    static void store(const std::wstring& tray, double known, double temperature = 40.0, double daysAgo = 0) {
        Sample sample;
        // 10.0 becomes K10, the name the tests look for in the printed pages.
        sample.description = L"K" + std::to_wstring(int(known));
        sample.tray = tray;
        sample.bulb = 1;
        sample.knownViscosity = known;
        // t solves 0.01·t − 0.5/t² = known closely enough for a known far above E/t².
        double t = known / 0.01;
        // Each pass puts the last t into the small term: for 10 it starts at 1000 s, where 0.5/t²
        // is 0.0000005, and settles at 1000.00005 s. The correction is so small that five passes
        // are more than enough.
        for (int i = 0; i < 5; ++i)
            t = (known + 0.5 / (t * t)) / 0.01;
        sample.averageDatum = t;
        sample.averageTemperature = temperature;
        // Counted in days, so 3.0 puts the run three days back.
        sample.timestamp.setValue(sample.timestamp.value() - daysAgo);
        // A failed assertion leaves only this helper; the test goes on and then stumbles over the
        // row count.
        ASSERT_NE(0, GetSampleArchive()->storeSample(&sample));
    }
    // The view the model's catalogue opens for "Calibration".
    C_CalVw* open() {
        // Kept in the fixture so that the action outlives this call and stays in place while the
        // test uses the view.
        m_action.reset(m_driver->createActionByName(L"Calibration Action"));
        auto* client = dynamic_cast<C_CalAction*>(m_action.get());
        EXPECT_TRUE(client) << "the model's catalogue holds the calibration";
        if (!client)
            return nullptr;
        // The handle comes back as a plain integer, 0 when no window was made. That, a foreign
        // frame or another view all end in null, so callers assert the result before using it.
        auto window = reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(client->performCreation()));
        auto* frame = window ? dynamic_cast<CChildFrame*>(ui::CWnd::FromHandle(window)) : nullptr;
        return frame ? dynamic_cast<C_CalVw*>(frame->getActiveView()) : nullptr;
    }
    // The tube's record under a model's name; empty when there is none.
    std::wstring record(const std::wstring& model, const std::wstring& tube = L"A11") const {
        std::wstring text;
        // A record that does not exist throws, as does one that can't be read; both come back as
        // an empty text here, so tests that must tell them apart load the state themselves.
        try {
            // The name is built from model, port, address, tube and temperature; the address 3 is
            // the one the base fixture gives the driver.
            GetAnalysisArchive()->loadState(CalibrationRecordName(model, m_port, L'3', tube, 40.0),
                                            kCalibrationRecordType, text);
        } catch (const ArchiveException&) {
            text.clear();
        }
        return text;
    }
    // Selects every listed standard, fits and updates the bulb.
    static void fitAll(C_CalVw& view) {
        // Works on whatever is listed, so the number of rows has to be checked before if it
        // matters.
        auto* list = view.GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList);
        for (int row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        // The order counts: the update takes over the constants that the calculation has just put
        // into the view.
        click(view, C_CalVw::kCalculate);
        click(view, C_CalVw::kUpdate);
    }
};

// The same view for each model.
class ModelCalibrationTest : public CalibrationViewTest, public ::testing::WithParamInterface<Model> {
protected:
    const Model& model() const override { return GetParam(); }
    std::string prefix() const {
        // Lower case keeps the picture names in line with those the LX41 test writes.
        const std::wstring name = profile().model;
        std::string text;
        for (wchar_t c : name)
            text += char(std::towlower(c));
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(EachModel, ModelCalibrationTest, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<Model>& info) {
                             // The model becomes part of the test name, which the framework
                             // requires to be unique and made of letters, digits or underscores.
                             // Copying character by character is enough for these plain ASCII
                             // names.
                             const std::wstring name = info.param.profile().model;
                             return std::string(name.begin(), name.end());
                         });

// A fit from the stored standards kept under the model's own name only (the others' names differ in
// their suffix), for a serial number that a query built as text would break on.
TEST_P(ModelCalibrationTest, AFitKeepsTheModelsOwnRecord) {
    const std::wstring serial = L"A'11";
    {
        // Replaces the A11 of SetUp before the view opens and reads the tube's serial.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = serial;
    }
    store(serial, 10.0);
    store(serial, 20.0);
    store(serial, 30.0);
    // Belongs to the plain serial; it would make a fourth row if the apostrophe were dropped on
    // the way to the query.
    store(L"A11", 15.0);
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    auto* list = view->GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList);
    ASSERT_EQ(3, list->GetItemCount()) << "the serial is bound as it stands";
    fitAll(*view);
    // store() made the flow times from these constants, so the fit has to find them again.
    EXPECT_EQ(L"0.01000", view->GetDlgItemText(C_CalVw::kC));
    EXPECT_EQ(L"0.50000", view->GetDlgItemText(C_CalVw::kE));
    EXPECT_EQ(1u, m_services->stored().count(settingsKey()));
    // Looks under the names of all three models, since a record kept under a neighbour's name
    // would otherwise go unseen.
    for (const Model& other : kModels) {
        const std::wstring name = other.profile().model;
        const std::wstring text = record(name, serial);
        if (&other.profile() == &profile())
            EXPECT_EQ(3u, RecordLinesOf(text, 0, 0).size());
        else
            EXPECT_TRUE(text.empty()) << "not kept for " << std::string(name.begin(), name.end());
    }
    EXPECT_TRUE(m_services->reports().empty());

    // Now the list shows the stored record, which again has one row for each of the three
    // standards.
    click(*view, C_CalVw::kToggle);
    EXPECT_EQ(3, list->GetItemCount());
    if (&profile() == &Tlx41Profile())
        return; // its pictures come from the test below
    saveImage(*view->GetParentFrame(), prefix() + "_calibration_record.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    for (const char* language : {"ru", "fr", "en"}) {
        // The old window must be gone before the next one opens: choosing the action again would
        // only activate it, still in the former language. Its removal takes event handling, hence
        // the wait.
        view->GetParentFrame()->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
        // Set before the view is built so that its texts are loaded in this language. The list
        // ends with en, so that is the override left when the loop is done.
        platform::resources::setLanguageOverride(language);
        view = open();
        ASSERT_TRUE(view);
        saveImage(*view->GetParentFrame(), prefix() + "_calibration_" + language + ".png");
        EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    }
}

// A calibration the user believes kept must not vanish unnoticed: the instrument's constants are
// stored, the record's failed write is reported.
TEST_P(ModelCalibrationTest, ARecordThatCannotBeWrittenIsReported) {
    store(L"A11", 10.0);
    store(L"A11", 20.0);
    // Makes each insert into State fail as a full disk would. The standards are already stored and
    // the trigger touches no other table, so the view opens and fits as usual.
    archivetest::TestHome::instance().open().execute(
        "CREATE TRIGGER refused BEFORE INSERT ON State BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    fitAll(*view);
    // The constants go their own way through the services and must survive the failed record.
    EXPECT_EQ(1u, m_services->stored().count(settingsKey()));
    EXPECT_TRUE(record(profile().model).empty());
    const std::vector<ExceptionInfo> reports = m_services->reports();
    // Has to stop the test on a mismatch, because the next line indexes the first report.
    ASSERT_EQ(1u, reports.size());
    EXPECT_NE(std::wstring::npos, reports[0].reason.find(L"Calibration records could not be stored"));
}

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
    // Six standards are stored, and each of the last three breaks exactly one condition:
    // temperature, tube or age.
    ASSERT_EQ(3, list->GetItemCount());
    EXPECT_EQ(L"A11", view->GetDlgItemText(C_CalVw::kSerial));

    // With one row selected the calculation must leave the fields alone; C still shows the 1.00000
    // it had.
    list->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"1.00000", view->GetDlgItemText(C_CalVw::kC)) << "one standard changes nothing";
    // Row 0 stays selected, so the second calculation uses all three.
    list->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list->SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    click(*view, C_CalVw::kCalculate);
    EXPECT_EQ(L"0.01000", view->GetDlgItemText(C_CalVw::kC));
    EXPECT_EQ(L"0.50000", view->GetDlgItemText(C_CalVw::kE));
    // Column 6 is the difference between calculated and known viscosity, zero for standards made
    // from the fitted constants.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(L"0.000 %", list->GetItemText(row, 6));

    click(*view, C_CalVw::kUpdate);
    {
        // The update must reach the driver's own data, not just the fields of the view.
        std::lock_guard lock(m_driver->Data());
        EXPECT_DOUBLE_EQ(0.01, m_driver->Data().tubes[0].c[0]);
        EXPECT_NEAR(0.5, m_driver->Data().tubes[0].e[0], 1e-9);
    }
    EXPECT_EQ(1u, m_services->stored().count(settingsKey()));
    const std::wstring stored = record(L"LX41");
    EXPECT_EQ(3u, RecordLinesOf(stored, 0, 0).size());
    EXPECT_EQ(L"tester", ParseCalibrationSheet(stored).calibratedBy);

    click(*view, C_CalVw::kToggle);
    EXPECT_TRUE(view->ShowingRecord());
    EXPECT_EQ(3, list->GetItemCount());
    // While the record is shown there is no fresh fit to take over, so the update is disabled.
    EXPECT_FALSE(view->GetDlgItem(C_CalVw::kUpdate)->IsWindowEnabled());
    saveImage(*view->GetParentFrame(), "lx41_calibration_record.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    click(*view, C_CalVw::kToggle);
    // The record and the list of standards both have three rows, so the count alone could not show
    // that the view has switched back.
    EXPECT_TRUE(guitest::pumpUntil([&] { return list->GetItemCount() == 3 && !view->ShowingRecord(); }));

    for (const char* language : {"ru", "fr", "en"}) {
        view->GetParentFrame()->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
        platform::resources::setLanguageOverride(language);
        view = open();
        ASSERT_TRUE(view);
        saveImage(*view->GetParentFrame(), std::string("lx41_calibration_") + language + ".png");
        EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    }
}

// The certificate of the record the view kept, its data file at a typed path that exists: the user
// is asked before it is replaced.
TEST_F(CalibrationViewTest, TheCertificatePrintsTheStoredRecordAndATypedFileIsReplacedOnlyWhenAgreed) {
    // Two standards are the fewest a fit accepts.
    store(L"A11", 10.0);
    store(L"A11", 20.0);
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().serialNumber = L"41-0077";
    }
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    auto* list = view->GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList);
    for (int row = 0; row < 2; ++row)
        list->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    click(*view, C_CalVw::kCalculate);
    click(*view, C_CalVw::kUpdate);

    const std::filesystem::path folder = archivetest::TestHome::instance().folder();
    const std::string pdf = (folder / "certificate.pdf").string();
    // Has to exist before the dialog is confirmed, otherwise the question about replacing it never
    // comes.
    const std::filesystem::path data = folder / "typed.dat";
    { std::ofstream(data) << "kept"; }
    std::vector<std::wstring> listed;
    // Counts over all runs, so the later check expects 2 and not 1.
    int asked = 0;
    // Drives the print action without a user. The hook answers each modal window in turn: the
    // selection gets the file name and OK, the question gets the given answer, the printer dialog
    // gets the PDF path. With IDNO the selection comes up a second time and is cancelled.
    auto run = [&](int answer) {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            switch (request.kind) {
            case ui::ModalKind::Dialog: {
                auto* rows = request.window->GetDlgItemAs<ui::CListCtrl>(PrintCalSelDialog::kList);
                // The dialog can come up twice in one run; without this its rows would be
                // collected twice.
                listed.clear();
                for (int row = 0; row < rows->GetItemCount(); ++row)
                    listed.push_back(rows->GetItemText(row, 0) + L" " + rows->GetItemText(row, 1));
                request.window->SetDlgItemText(PrintCalSelDialog::kFileName, data.wstring());
                // The refused replacement leaves the dialog open: the second round cancels.
                return request.round == 0 ? ui::IDOK : ui::IDCANCEL;
            }
            case ui::ModalKind::PrintDialog:
                request.path = std::wstring(pdf.begin(), pdf.end());
                return ui::IDOK;
            case ui::ModalKind::MessageBox:
                ++asked;
                return answer;
            default:
                return ui::IDCANCEL;
            }
        });
        C_PrintCalAction action(*m_driver);
        // The action does its work in its own dialogs and returns false both when cancelled and
        // when it has printed.
        EXPECT_FALSE(action.edit());
    };
    run(ui::IDNO);
    EXPECT_EQ(1, asked);
    EXPECT_EQ(std::vector<std::wstring>{L"A11 40.00"}, listed);
    // The question about the data file comes before printing, so a refusal must leave no PDF.
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "nothing printed while the dialog was cancelled";
    {
        std::ifstream in(data);
        std::string kept;
        in >> kept;
        EXPECT_EQ("kept", kept);
    }

    run(ui::IDYES);
    EXPECT_EQ(2, asked);
    const std::optional<std::string> text = pdftext::read(pdf);
    ASSERT_TRUE(text);
    std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
    // The Russian run below prints to the same path, so the English certificate is read and copied
    // first.
    std::filesystem::copy_file(pdf, ORVANTA_ARTIFACT_DIR "/lx41_certificate.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* shown : {"TUBE CALIBRATION CERTIFICATE", "Instrument ID:", "Instrument S/N:", "41-0077", "tester",
                              "A11", "K10", "K20", "10.00 cSt", "0.01000", "0.50000", "40.000 °C"})
        EXPECT_NE(std::string::npos, text->find(shown)) << shown;
    platform::resources::setLanguageOverride("ru");
    run(ui::IDYES);
    platform::resources::setLanguageOverride("");
    std::filesystem::copy_file(pdf, ORVANTA_ARTIFACT_DIR "/lx41_certificate_ru.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    // Last written by the run in Russian, yet the labels are expected in English: the data file
    // does not follow the language of the program.
    std::ifstream in(data, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The literal is split before the C because C is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(0u, bytes.find("Instr ID: LX41\r\nInstr S/N: 41-0077\r\nTube S/N: A11\r\nBath Temp: 40.000 \xc2\xb0" "C\r\n"));
    // Bulbs count from 1 in this file, while the record counts them from 0.
    EXPECT_NE(std::string::npos, bytes.find("\r\n1|0.01000|0.50000|K10|10.00 cSt|"));
}

// A record that cannot be read (stored under another type) is not taken for a missing one: the
// update reports it and leaves it as it was, other tubes' lines and all.
TEST_F(CalibrationViewTest, ARecordThatCannotBeReadIsNotReplaced) {
    store(L"A11", 10.0);
    store(L"A11", 20.0);
    const std::wstring name = CalibrationRecordName(L"LX41", m_port, L'3', L"A11", 40.0);
    // The name is the one the view will use, only the type differs, so the load fails although the
    // record exists.
    GetAnalysisArchive()->storeState(name, L"OTHER", L"kept\n");
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    fitAll(*view);
    std::wstring text;
    // Read under its own type, since record() would give an empty text here whether the record was
    // kept or lost.
    GetAnalysisArchive()->loadState(name, L"OTHER", text);
    EXPECT_EQ(L"kept\n", text);
    EXPECT_EQ(1u, m_services->reports().size());
}

// The test page names the tube and its serial number and goes on over further pages.
TEST_F(CalibrationViewTest, TheTestPageNamesTheTubeAndPrintsOnAsManyPagesAsItNeeds) {
    // Names run from K10 to K69, enough rows to overflow one page.
    for (int i = 0; i < 60; ++i)
        store(L"A11", 10.0 + i);
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    auto* list = view->GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList);
    ASSERT_EQ(60, list->GetItemCount());
    for (int row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    const std::filesystem::path pdf = archivetest::TestHome::instance().folder() / "lx41_test_page.pdf";
    {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // Only the printer dialog is expected; any other window is cancelled, so a surprise
            // leaves no PDF and fails the check below.
            if (request.kind != ui::ModalKind::PrintDialog)
                return ui::IDCANCEL;
            request.path = pdf.wstring();
            return ui::IDOK;
        });
        // The hook answers at once, so the PDF is complete when the click returns and the hook can
        // go out of scope.
        click(*view, C_CalVw::kPrint);
    }
    const std::optional<std::string> text = pdftext::read(pdf.string());
    ASSERT_TRUE(text);
    // Page ends come through the extracted text as form feeds.
    EXPECT_GE(std::count(text->begin(), text->end(), '\f'), 2) << "more than one page";
    // K10 and K69 are the lowest and highest standards, so rows lost at either end of the listing
    // would be noticed.
    for (const char* shown : {"Tube", "Serial Num", "A11", "C constant", "K10", "K69"})
        EXPECT_NE(std::string::npos, text->find(shown)) << shown;
}

TEST_F(CalibrationViewTest, AnUncalibratedBulbSaysSo) {
    C_CalVw* view = open();
    ASSERT_TRUE(view);
    // Nothing was stored or fitted, so the view finds no record to show and puts a single row with
    // the note in the list.
    click(*view, C_CalVw::kToggle);
    auto* list = view->GetDlgItemAs<ui::CListCtrl>(C_CalVw::kList);
    ASSERT_EQ(1, list->GetItemCount());
    EXPECT_EQ(L"THIS BULB HAS NOT BEEN CALIBRATED!", list->GetItemText(0, 0));
    EXPECT_EQ(495, list->GetColumnWidth(0)) << "the note is not cut to the date column's share";
    // Only showing a missing record is reported: the first update of a bulb also finds none, and
    // the tests above expect no report from it.
    EXPECT_EQ(1u, m_services->reports().size()) << "the missing record is reported";
}

} // namespace
} // namespace LX_41
