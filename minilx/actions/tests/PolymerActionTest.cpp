// The miniPX's polymer actions on the simulated lab MiniLX in virtual time, storing into a real
// samples.mdb and its State table, and the polymer report's, the export's and the intrinsic
// viscosity report's view of those rows. A program of its own: it points the process's data folder
// and database thread at a test database.

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/IStateStorage.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CPolyBlnkAction.h"
#include "minilx/actions/CPolyKnownAction.h"
#include "minilx/actions/CPolyvaneAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/SolventBlankStore.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "plugins/analysis/ivanalysis/CIntrinsicSampleAnalysis.h"
#include "plugins/analysis/ivanalysis/IntrinsicCalculation.h"
#include "plugins/analysis/polyanalysis/PolyReport.h"
#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/polyexport/CPolyASCIIPortOutput.h"
#include "plugins/export/polyexport/CPolyRecordFields.h"
#include "plugins/framework/CAnalysisTable.h"
#include "platform/system/Resources.h"
#include "plugins/framework/SampleFilters.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <boost/throw_exception.hpp>
#include "minilx/actions/tests/SimulatedMiniLXSetup.h"
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <stdexcept>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;

// The application's State table, with failures on demand.
class FlakyStates : public APPCORE::IStateStorage {
public:
    std::atomic<bool> readFails{false}, storeFails{false};

    void deleteState(const std::wstring& id) override { m_states->deleteState(id); }
    void retrieveListOfStates(std::vector<std::wstring>& output, const std::wstring& type) const override {
        m_states->retrieveListOfStates(output, type);
    }
    void retrieveState(const std::wstring& id, const std::wstring& type, std::wstring& output) const override {
        if (readFails)
            BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException("database locked"));
        m_states->retrieveState(id, type, output);
    }
    void storeState(const std::wstring& id, const std::wstring& type, const std::wstring& state) override {
        if (storeFails)
            BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException("disk full"));
        m_states->storeState(id, type, state);
    }

private:
    std::shared_ptr<APPCORE::IStateStorage> m_states = APPCORE::GetStateStorage();
};

// Every row of the Samples table, as the polymer report reads them.
std::vector<Sample> Rows() {
    CPolySampleConfig settings;
    settings.ShowUnsuccessful = true;
    settings.StartTime = L"01/01/2000 00:00:00";
    settings.EndTime = L"12/31/2099 23:59:59";
    settings.setFlag(ReportFilter::kDynamicUpdate, false);
    ArrayOfSamples rows;
    RetrieveAllSamples(*GetSampleArchive(), POLYREPORT::PolySamplesQuery(settings), rows);
    std::vector<Sample> samples;
    for (int i = 0; i < rows.GetSize(); ++i)
        samples.push_back(*rows[i]);
    // Rows of one second are in no order of their own.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.cup < b.cup; });
    return samples;
}

std::wstring ReportCell(const Sample& row, const std::wstring& item) {
    ArrayOfDataTypeInfo columns;
    POLYREPORT::BuildColumns(item, columns);
    DataTypeInfo cell(*columns.at(0));
    cell.value = POLYREPORT::GetCellValue(row, *columns[0], CPolySampleConfig());
    return QString::fromStdWString(CAnalysisTable::FormatValue(cell)).trimmed().toStdWString();
}

std::wstring Exported(const Sample& row, const std::wstring& templateText) {
    return BuildPolyRecord(row, templateText, true).text();
}

double KV(double c, double e, double t) { return c * t - e / (t * t); }

class PolymerActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        static int port = 0;
        m_port = L"sMLXP" + std::to_wstring(++port);
        const LX_41::ViscometerSetup setup = test::SimulatedMiniLXSetup(m_port, m_clock, m_services, m_simulator);
        m_driver = CTrayViscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tubeLock(m_driver->Data().tube);
            m_driver->Data().tube.serialNumber = L"T-17";
        }
        ASSERT_TRUE(Run(120s, [&] { return m_driver->trayAvailableToRun(0); }));
    }
    void TearDown() override {
        m_actions.clear();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::seconds span, const std::function<bool()>& done = {}) {
        return LX_41::test::RunVirtualTime(*m_clock, span, done);
    }
    template <class A>
    A& Make(const std::wstring& sample, std::shared_ptr<APPCORE::IStateStorage> storage = nullptr) {
        auto action = std::make_unique<A>(*m_driver, std::move(storage));
        A& a = *action;
        a.setSampleID(sample);
        a.SyncWithInstrument(true);
        m_actions.push_back(std::move(action));
        return a;
    }
    // The action as the module makes it for a tray line, storing into the program's own archive.
    template <class A> std::unique_ptr<A> ModuleAction(const std::wstring& sample) {
        std::unique_ptr<Action> made(m_driver->createActionByName(A::GetActionName(*m_driver)));
        std::unique_ptr<A> action(dynamic_cast<A*>(made.get()));
        if (!action)
            throw std::logic_error("the module made another kind");
        made.release();
        action->setSampleID(sample);
        action->SyncWithInstrument(true);
        return action;
    }
    template <class A> A& FromModule(const std::wstring& sample) {
        std::unique_ptr<A> action = ModuleAction<A>(sample);
        A& a = *action;
        m_actions.push_back(std::move(action));
        return a;
    }
    // The State table of the test database refuses every write from now on, as on a full disk, or
    // takes them again.
    static void RefuseStateWrites(bool refuse) {
        auto connection = archivetest::TestHome::instance().open();
        for (const std::string change : {"INSERT", "UPDATE", "DELETE"}) {
            connection.execute(refuse ? "CREATE TRIGGER Refuse" + change + " BEFORE " + change +
                                            " ON State BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
                                      : "DROP TRIGGER Refuse" + change + ";");
        }
    }
    // Runs the configured action at the position to its end.
    void Measure(CViscAction& action, int position) {
        action.SyncWithInstrument(false);
        const int finished = m_watcher.finished;
        action.begin(&m_watcher, L"0," + std::to_wstring(position) + L",0");
        ASSERT_TRUE(Run(3600s, [&] { return m_watcher.finished > finished; }));
        ASSERT_TRUE(Run(60s, [&] { return !action.running(); }));
    }
    std::vector<std::wstring> Reasons() {
        std::vector<std::wstring> reasons;
        for (const ExceptionInfo& info : m_services->reports())
            reasons.push_back(info.reason);
        return reasons;
    }
    // A blank run of the default 3 mm²/s sample as "Toluene", density 0.867.
    Sample MeasureBlank(int position, std::shared_ptr<APPCORE::IStateStorage> storage = nullptr) {
        CPolyBlnkAction& blank = Make<CPolyBlnkAction>(L"Toluene", std::move(storage));
        blank.Param<double>(L"Density")->value = 0.867;
        Measure(blank, position);
        const std::vector<Sample> rows = Rows();
        EXPECT_FALSE(rows.empty());
        return rows.empty() ? Sample() : rows.back();
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::RecordingServices> m_services = std::make_shared<LX_41::test::RecordingServices>();
    std::unique_ptr<CTrayViscometer> m_driver;
    SimulatedViscometer* m_simulator = nullptr;
    test::Watcher m_watcher;
    std::vector<std::unique_ptr<CViscAction>> m_actions;
};

TEST_F(PolymerActionTest, ABlankRunStoresItsBlankAndASolutionIsMeasuredAgainstIt) {
    const Sample blankRow = MeasureBlank(0);
    const double tb = blankRow.averageDatum, cb = blankRow.constants[0], eb = blankRow.constants[1];
    EXPECT_GT(tb, 0.0);
    EXPECT_EQ(blankRow.valid, 1);
    EXPECT_EQ(blankRow.description, L"Toluene");
    EXPECT_EQ(blankRow.spareString1, L"Toluene");
    EXPECT_EQ(blankRow.knownViscosity, -1);
    EXPECT_EQ(blankRow.averageViscosity, -1);
    EXPECT_EQ(blankRow.density, 0.867);
    EXPECT_EQ(blankRow.pressure, 0);
    EXPECT_EQ(blankRow.constants[10], tb);
    EXPECT_NEAR(blankRow.constants[8], 0.867 * KV(cb, eb, tb), 1e-9);
    EXPECT_NEAR(KV(cb, eb, tb), 3.0, 0.01);

    // The State record: what a solution run reads back, with a decimal point.
    const auto stored = SolventBlankStore().read(L"Toluene");
    ASSERT_TRUE(stored && stored->complete());
    EXPECT_NEAR(stored->blank.viscosity, blankRow.constants[8], 1e-6);
    EXPECT_NEAR(stored->blank.efflux, tb, 1e-6);
    EXPECT_NEAR(stored->blank.constantC, cb, 1e-6);
    EXPECT_NEAR(stored->blank.density, 0.867, 1e-9);
    EXPECT_EQ(stored->blank.bulb, blankRow.bulb);

    CPolyvaneAction& solution = Make<CPolyvaneAction>(L"PS 1");
    solution.Param<std::wstring>(L"BlankLastUsed")->value = L"Toluene";
    solution.Param<double>(L"Concentration")->value = 0.5;
    solution.Param<double>(L"Density")->value = 0.87;
    solution.Param<double>(L"ARVFactor")->value = 0.28;
    Measure(solution, 1);
    EXPECT_EQ(Reasons(), std::vector<std::wstring>{});
    const std::vector<Sample> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    const Sample& row = rows[1];
    const double t = row.averageDatum, c = row.constants[0], e = row.constants[1];
    EXPECT_EQ(row.valid, 1);
    EXPECT_EQ(row.pressure, 0.5);
    EXPECT_EQ(row.spareString1, L"Toluene");
    EXPECT_EQ(row.constants[15], 0.28);
    EXPECT_NEAR(row.constants[10], tb, 1e-6);
    EXPECT_NEAR(row.constants[13], 0.867, 1e-9);
    const double expected = e != 0 && eb != 0 ? 0.87 * KV(c, e, t) / (0.867 * KV(cb, eb, tb))
                                              : 0.87 * c * t / (0.867 * cb * tb);
    EXPECT_NEAR(row.averageViscosity, expected, 1e-6);
    // The lab pours the solution of its polymer: it drains as much longer as its relative viscosity.
    EXPECT_NEAR(row.averageViscosity, 0.87 / 0.867 * SimulatedPolymer().RelativeViscosity(0.5), 0.01);

    // The polymer report and the export show the same values for those rows.
    EXPECT_EQ(ReportCell(blankRow, L"[RV,4,0,]"), L"N/A");
    for (const Sample& r : rows) {
        SCOPED_TRACE(std::string(r.description.begin(), r.description.end()));
        EXPECT_EQ(Exported(r, L"[BLNKID,%s]"), L"Toluene");
        EXPECT_EQ(Exported(r, L"[BLNKEFLX,%.3f]"), QString::number(tb, 'f', 3).toStdWString());
        EXPECT_EQ(ReportCell(r, L"[Density,4,0,(g/mL)]"), Exported(r, L"[DENSITY,%.4f]"));
    }
    EXPECT_EQ(ReportCell(row, L"[RV,4,0,]"), Exported(row, L"[RV,%.4f]"));
    EXPECT_EQ(ReportCell(row, L"[Conc,4,0,(g/dL)]"), Exported(row, L"[CONC,%.4f]"));
    EXPECT_EQ(ReportCell(row, L"[RV,4,0,]"), QString::number(row.averageViscosity, 'f', 4).toStdWString());
    EXPECT_EQ(ReportCell(row, L"[ARV Factor,4,0,]"), L"0.2800");
    EXPECT_EQ(Exported(row, L"[ARVFCTR,%.2f]"), L"0.28");
}

// A dilution series as a laboratory measures one: a solvent blank and three solutions of the lab's
// polymer, read back by the intrinsic viscosity report's query and calculation, which find the
// polymer's [η] and Huggins constant; the polymer report and export show the series' numbers.
TEST_F(PolymerActionTest, ADilutionSeriesGivesTheLabPolymersIntrinsicViscosityInTheReport) {
    const SimulatedPolymer polymer;
    // Solvent and solutions of one density: the relative viscosity is the ratio of efflux times.
    constexpr double kDensity = 0.867;
    MeasureBlank(0);
    const double concentrations[] = {0.1, 0.2, 0.3};
    for (int i = 0; i < 3; ++i) {
        CPolyvaneAction& solution = Make<CPolyvaneAction>(L"PS " + std::to_wstring(i + 1));
        solution.Param<std::wstring>(L"BlankLastUsed")->value = L"Toluene";
        solution.Param<double>(L"Concentration")->value = concentrations[i];
        solution.Param<double>(L"Density")->value = kDensity;
        Measure(solution, i + 1);
    }
    EXPECT_EQ(Reasons(), std::vector<std::wstring>{});

    CIntrinsicRunConfig config;
    config.StartTime = L"01/01/2000 00:00:00";
    config.EndTime = L"12/31/2099 23:59:59";
    config.TargetTemperature = m_driver->GetConfiguredTemperature();
    ArrayOfSamples selected;
    RetrieveAllSamples(*GetSampleArchive(), CIntrSampleFilter::BuildQuery(config), selected);
    ASSERT_EQ(selected.GetSize(), 3) << "the blank is no member of the series; at " << config.TargetTemperature << " of "
                                     << Rows().back().averageTemperature;
    std::vector<const Sample*> series;
    for (int i = 0; i < selected.GetSize(); ++i) {
        const Sample& row = *selected[i];
        SCOPED_TRACE(std::string(row.description.begin(), row.description.end()));
        EXPECT_EQ(row.valid, 1);
        EXPECT_NEAR(row.averageViscosity, polymer.RelativeViscosity(row.pressure), 0.002);
        series.push_back(&row);
    }
    CIntrinsicSeries report;
    report.PrepareData(series, config);
    // The Huggins line fits the solutions' reduced viscosities; Kraemer's, of a curve, meets it
    // within a few ten-thousandths of [η] over these concentrations with exact times.
    EXPECT_GT(report.hugginsR2.value, 0.999);
    EXPECT_NEAR(report.hugginsIntercept.value, polymer.intrinsicViscosity, 0.01);
    EXPECT_NEAR(report.intrinsicViscosity.value, polymer.intrinsicViscosity, 0.015);
    EXPECT_NEAR(report.hugginsConstant.value, polymer.hugginsConstant, 0.02);

    // The same rows in the polymer report and the export: neither 1 nor 0 nor N/A.
    for (const Sample* row : series) {
        SCOPED_TRACE(std::string(row->description.begin(), row->description.end()));
        const double reduced = (row->averageViscosity - 1.0) / row->pressure;
        EXPECT_NEAR(reduced, polymer.intrinsicViscosity * (1 + polymer.hugginsConstant * polymer.intrinsicViscosity *
                                                                   row->pressure),
                    0.01);
        const std::wstring shown = QString::number(reduced, 'f', 4).toStdWString();
        EXPECT_EQ(ReportCell(*row, L"[Red. Visc.,4,0,(dL/g)]"), shown);
        EXPECT_EQ(Exported(*row, L"[REDV,%.4f]"), shown);
        EXPECT_EQ(ReportCell(*row, L"[RV,4,0,]"), Exported(*row, L"[RV,%.4f]"));
        EXPECT_EQ(Exported(*row, L"[RV,%.4f]"), QString::number(row->averageViscosity, 'f', 4).toStdWString());
    }
}

TEST_F(PolymerActionTest, AKnownRVCheckAgainstABlankEnteredByHandTakesTheDensityOnce) {
    SolventBlank water;
    water.viscosity = 0.891;
    water.density = 0.997;
    ASSERT_TRUE(SolventBlankStore().create(L"Water", water));
    CPolyKnownAction& check = Make<CPolyKnownAction>(L"standard");
    check.Param<std::wstring>(L"BlankLastUsed")->value = L"Water";
    check.Param<double>(L"Density")->value = 1.05;
    check.Param<double>(L"KnownRV")->value = 3.5;
    Measure(check, 0);
    const std::vector<Sample> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const Sample& row = rows[0];
    EXPECT_EQ(row.valid, 1);
    EXPECT_EQ(row.constants[9], 3.5);
    EXPECT_EQ(row.constants[11], 0.0); // a blank entered by hand
    EXPECT_NEAR(row.averageViscosity, 1.05 * KV(row.constants[0], row.constants[1], row.averageDatum) / 0.891, 1e-9);
    EXPECT_EQ(Reasons(), std::vector<std::wstring>{});
}

TEST_F(PolymerActionTest, ABlankThatCannotBeHadRefusesTheSample) {
    APPCORE::GetStateStorage()->storeState(L"Short.miniPX Solvent Blank", L"Blank", L"0.5,10.0");
    auto failing = std::make_shared<FlakyStates>();
    failing->readFails = true;
    struct Case {
        bool solution;
        std::wstring blank;
        double arvFactor;
        std::shared_ptr<APPCORE::IStateStorage> storage;
        std::wstring reason;
    } cases[] = {
        {true, L"Nowhere", 1.0, nullptr, L"Nowhere Solvent blank data not found."},
        {false, L"Nowhere", 1.0, nullptr, L"Nowhere Solvent blank data not found."},
        {true, L"Short", 1.0, nullptr, L"Short Solvent blank data error."},
        {false, L"Locked", 1.0, failing, L"Locked Solvent blank data error."},
        {true, L"Unity Reference", 0.0, failing,
         L"The ARV factor is 0: the relative viscosity cannot be adjusted by it. The sample was not run."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.blank.begin(), c.blank.end()));
        CPolyRVAction* action = nullptr;
        if (c.solution) {
            auto& solution = Make<CPolyvaneAction>(L"s", c.storage);
            solution.Param<double>(L"ARVFactor")->value = c.arvFactor;
            action = &solution;
        } else {
            action = &Make<CPolyKnownAction>(L"k", c.storage);
        }
        action->Param<std::wstring>(L"BlankLastUsed")->value = c.blank;
        action->SyncWithInstrument(false);
        try {
            action->begin(&m_watcher, L"0,0,0");
            ADD_FAILURE() << "begun";
        } catch (const ActionException& e) {
            EXPECT_EQ(e.getInfo().reason, c.reason);
            EXPECT_EQ(e.getInfo().sampleID, action->getSampleID());
        }
        EXPECT_FALSE(action->running());
    }
    EXPECT_TRUE(Rows().empty());
}

TEST_F(PolymerActionTest, ABlankThatFailsAfterTheStartStoresTheRowNotValidAndAnUnstoredBlankIsSaid) {
    auto states = std::make_shared<FlakyStates>();
    states->storeFails = true;
    CPolyBlnkAction& blank = Make<CPolyBlnkAction>(L"Toluene", states);
    Measure(blank, 0);
    ASSERT_EQ(Reasons().size(), 1u);
    EXPECT_TRUE(Reasons()[0].starts_with(L"This blank could not be kept as the solvent blank of its name"));
    EXPECT_FALSE(SolventBlankStore().read(L"Toluene"));
    states->storeFails = false;
    MeasureBlank(1, states);

    CPolyvaneAction& solution = Make<CPolyvaneAction>(L"PS 2", states);
    solution.Param<std::wstring>(L"BlankLastUsed")->value = L"Toluene";
    solution.SyncWithInstrument(false);
    solution.begin(&m_watcher, L"0,2,0");
    states->readFails = true;
    ASSERT_TRUE(Run(3600s, [&] { return m_watcher.finished == 3; }));
    const std::vector<Sample> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].valid, 0);
    EXPECT_EQ(rows[1].valid, 1);
    EXPECT_EQ(rows[2].valid, 0);
    EXPECT_EQ(rows[2].constants[10], 0.0); // no blank values taken
    EXPECT_EQ(rows[2].constants[11], 1.0);
    // Without the blank's constants its bulb cannot be told either.
    const std::vector<std::wstring> reasons = Reasons();
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_EQ(reasons[1], L"Toluene Solvent blank data error.");
    EXPECT_EQ(reasons[2], L"The blank 'Toluene' was incompatible with this sample. The Relative Viscosity could not be "
                          L"calculated.");
}

// A blank run whose blank the State table does not take leaves the blank measured before under
// that name standing for an older solvent: solutions against the name, in whatever case, are
// refused, one already under way is stored not valid, each saying why, until a blank of the name is
// kept again. The actions are the module's, storing into the program's archive, whose State table
// refuses writes (the older blank cannot even be removed).
TEST_F(PolymerActionTest, SolutionsAfterABlankThatCouldNotBeKeptAreNotMeasuredAgainstTheOlderBlank) {
    const auto blank = [&](int position) {
        CPolyBlnkAction& made = FromModule<CPolyBlnkAction>(L"Toluene");
        made.Param<double>(L"Density")->value = 0.867;
        Measure(made, position);
        const std::vector<Sample> rows = Rows();
        return rows.empty() ? Sample() : rows.back();
    };
    const auto solution = [&](const std::wstring& sample, const std::wstring& against) -> CPolyvaneAction& {
        CPolyvaneAction& made = FromModule<CPolyvaneAction>(sample);
        made.Param<std::wstring>(L"BlankLastUsed")->value = against;
        made.Param<double>(L"Concentration")->value = 0.5;
        made.SyncWithInstrument(false);
        return made;
    };
    const auto lost = [](const std::wstring& name) {
        return L"The last blank measured as '" + name + L"' could not be kept: measure the blank again.";
    };
    blank(0);

    // The solvent changed, and its blank is not kept.
    m_simulator->SetSampleViscosity(2.0);
    RefuseStateWrites(true);
    const Sample unkept = blank(1);
    EXPECT_EQ(unkept.valid, 0);
    for (const std::wstring against : {L"Toluene", L"TOLUENE"}) {
        try {
            solution(L"PS 1", against).begin(&m_watcher, L"0,2,0");
            ADD_FAILURE() << "a solution measured against the older blank";
        } catch (const ActionException& e) {
            EXPECT_EQ(e.getInfo().reason, lost(against));
        }
    }

    // A solution under way when its blank's name is lost.
    RefuseStateWrites(false);
    blank(2);
    CPolyvaneAction& underWay = solution(L"PS 2", L"Toluene");
    underWay.begin(&m_watcher, L"0,3,0");
    RefuseStateWrites(true);
    EXPECT_THROW(SolventBlankStore().store(L"Toluene", SolventBlank()), HVXCMN::HVXException);
    ASSERT_TRUE(Run(3600s, [&] { return !underWay.running(); }));

    // Kept again: the solutions are measured against the new blank.
    RefuseStateWrites(false);
    const Sample kept = blank(4);
    Measure(solution(L"PS 3", L"Toluene"), 5);

    const std::vector<Sample> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].description, L"PS 2");
    EXPECT_EQ(rows[3].valid, 0);
    EXPECT_EQ(rows[5].description, L"PS 3");
    EXPECT_EQ(rows[5].valid, 1);
    EXPECT_NEAR(rows[5].constants[10], kept.averageDatum, 1e-6);
    const std::vector<std::wstring> reasons = Reasons();
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), lost(L"Toluene")), 1) << "the solution under way says why";
    EXPECT_EQ(std::count_if(reasons.begin(), reasons.end(),
                            [](const std::wstring& r) { return r.starts_with(L"This blank could not be kept"); }),
              1);
}

// On a full disk a tray's blank is not kept; its next line, a solution against it, is refused with
// that reason and ends the tray, whose record names the lines it leaves not measured. They stay on
// the tray, the kinematic line that needs no blank too, so that the lab need not type them again.
TEST_F(PolymerActionTest, ATrayWhoseSolutionIsRefusedForItsBlankSaysWhyAndNamesTheLinesNotMeasured) {
    {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tubeLock(m_driver->Data().tube);
        m_driver->Data().tube.noWaitAtTrayEnd = true;
    }
    // Measured on a later line than the tray's blank, so that the rows, which one second holds in no
    // order of their own, are told apart by their lines.
    CPolyBlnkAction& before = FromModule<CPolyBlnkAction>(L"TOL");
    Measure(before, 5);
    m_actions.clear();
    RefuseStateWrites(true);
    m_simulator->SetSampleViscosity(2.0);
    const auto place = [&](int position, std::unique_ptr<Action> action) {
        std::lock_guard lock(m_driver->Tray().Lock());
        m_driver->Tray().Replace(position, std::move(action));
    };
    const auto solution = [&](const std::wstring& sample) {
        std::unique_ptr<CPolyvaneAction> made = ModuleAction<CPolyvaneAction>(sample);
        made->Param<std::wstring>(L"BlankLastUsed")->value = L"TOL";
        made->SyncWithInstrument(false);
        return made;
    };
    place(0, ModuleAction<CPolyBlnkAction>(L"TOL"));
    place(1, solution(L"P-05"));
    place(2, solution(L"P-025"));
    place(3, ModuleAction<CMeasureViscAction>(L"OIL-7"));
    LX_41::test::TrayReports reports;
    m_driver->executeTray(0, &reports);
    ASSERT_TRUE(Run(7200s, [&] { return reports.Has("finished"); }));

    const std::vector<Sample> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].description, L"TOL");
    EXPECT_EQ(rows[0].valid, 0);
    EXPECT_EQ(rows[1].valid, 1) << "the blank kept before";
    const std::vector<std::wstring> reasons = Reasons();
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_TRUE(reasons[0].starts_with(L"This blank could not be kept")) << HVXCMN::WStringToString(reasons[0]);
    EXPECT_EQ(reasons[1], L"The last blank measured as 'TOL' could not be kept: measure the blank again. The tray "
                          L"run was ended. Samples not measured: 2 (P-05), 3 (P-025), 4 (OIL-7).");
    EXPECT_EQ(m_services->reports().back().sampleID, L"P-05");
    std::lock_guard lock(m_driver->Tray().Lock());
    EXPECT_EQ(m_driver->Tray().GetAt(0)->getName(), CNullAction::GetActionName()) << "the blank measured";
    const std::vector<std::wstring> left = {L"P-05", L"P-025", L"OIL-7"};
    for (int i = 1; i <= 3; ++i) {
        Action* line = m_driver->Tray().GetAt(i);
        EXPECT_EQ(line->getSampleID(), left[std::size_t(i - 1)]);
        EXPECT_FALSE(line->disabled());
    }
    EXPECT_EQ(m_driver->Tray().GetAt(3)->getName(), CMeasureViscAction::GetActionName(*m_driver));
}

// A blank whose row waits to be stored (the database refuses rows for now) says so on its line, which
// has no viscosity of its own, until the row is stored; the blank itself is stored, and nothing says
// it is not.
TEST_F(PolymerActionTest, ABlankWhoseRowWaitsSaysSoOnItsLineUntilItIsStored) {
    m_services->rowsWait = true;
    CPolyBlnkAction& blank = Make<CPolyBlnkAction>(L"Toluene");
    const std::wstring description = blank.getDescription();
    Measure(blank, 0);
    EXPECT_EQ(m_services->waitingRows(), 1u);
    EXPECT_EQ(blank.getDescription(), description + L" \u2014 " + LX_41::test::RecordingServices::kWhyRowsWait);
    EXPECT_TRUE(Reasons().empty()) << HVXCMN::WStringToString(Reasons().front());
    EXPECT_TRUE(SolventBlankStore().read(L"Toluene"));
    m_services->storeWaiting();
    EXPECT_EQ(blank.getDescription(), description);
}

// The unity reference is stored by its English name: a tray stored under one display language runs
// under the other, and a name stored translated still reads as it. The known-RV check takes no unity
// reference: it looks for a stored blank of that name.
TEST_F(PolymerActionTest, TheUnityReferenceReadsInEveryLanguageAndOnlyTheSolutionTakesIt) {
    const std::wstring english = L"Unity Reference", russian = L"Единичный эталон";
    const struct {
        const char* display;
        std::wstring stored, shown, notFound;
    } cases[] = {
        {"ru", english, russian, L" Данные холостой пробы растворителя не найдены."},
        {"en", russian, english, L" Solvent blank data not found."},
    };
    int position = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        platform::resources::setLanguageOverride(c.display);
        CPolyKnownAction& check = Make<CPolyKnownAction>(L"k");
        check.Param<std::wstring>(L"BlankLastUsed")->value = c.stored;
        check.SyncWithInstrument(false);
        try {
            check.begin(&m_watcher, L"0,0,0");
            ADD_FAILURE() << "begun";
        } catch (const ActionException& e) {
            EXPECT_EQ(e.getInfo().reason, c.shown + c.notFound);
        }

        CPolyvaneAction& solution = Make<CPolyvaneAction>(L"u");
        solution.Param<std::wstring>(L"BlankLastUsed")->value = c.stored;
        solution.Param<double>(L"Density")->value = 0.87;
        const std::size_t reported = Reasons().size();
        Measure(solution, position++);
        EXPECT_EQ(Reasons().size(), reported);
        const Sample row = Rows().back();
        EXPECT_EQ(row.valid, 1);
        EXPECT_EQ(row.spareString1, english);
        EXPECT_EQ(row.constants[11], 1.0);
        EXPECT_NEAR(row.averageViscosity, row.constants[0] * row.averageDatum, 1e-9) << "C t against the unity";
        // A state line holding the translation is read back as the reference, stored in English.
        solution.setState(solution.getState());
        EXPECT_EQ(solution.Param<std::wstring>(L"BlankLastUsed")->value, english);
    }
    platform::resources::setLanguageOverride("en");
}

TEST(RelativeViscosityTest, EachKindOfBlankAndTheDensities) {
    const BlankReference measured{0.9, 100.0, 0.03, 2.0, 0.87, 2};
    const BlankReference uncalibrated{0.0, 100.0, 1.0, 0.0, 0.87, 2};
    const BlankReference byHand{0.891, 0.0, 0.0, 0.0, 0.997, 0};
    const BlankReference unity{1.0, 1.0, 1.0, 0.0, 1.0, 2};
    struct Case {
        const char* name;
        bool known;
        double c, e, density, t;
        BlankReference blank;
        bool unity;
        double rv;
        bool constantsUsed;
    } cases[] = {
        {"kinematic, both densities", false, 0.03, 2.0, 0.9, 150.0, measured, false,
         0.9 * KV(0.03, 2.0, 150.0) / (0.87 * KV(0.03, 2.0, 100.0)), true},
        {"sample density 1: none", true, 0.03, 2.0, 1.0, 150.0, measured, false,
         KV(0.03, 2.0, 150.0) / KV(0.03, 2.0, 100.0), true},
        {"no kinetic term without both E", false, 0.03, 0.0, 0.9, 150.0, measured, false,
         0.9 * 0.03 * 150.0 / (0.87 * 0.03 * 100.0), true},
        {"uncalibrated sample: flow times", false, 1.0, 0.0, 0.9, 150.0, measured, false,
         0.9 * 150.0 / (0.87 * 100.0), false},
        {"uncalibrated blank: flow times", true, 0.03, 2.0, 0.9, 150.0, uncalibrated, false,
         0.9 * 150.0 / (0.87 * 100.0), false},
        {"unity reference: C t", false, 0.03, 2.0, 0.9, 150.0, unity, true, 0.03 * 150.0, true},
        {"unity reference, C 1: t", false, 1.0, 0.0, 0.9, 150.0, unity, true, 150.0, false},
        {"by hand, known RV: density once", true, 0.03, 2.0, 1.05, 150.0, byHand, false,
         1.05 * KV(0.03, 2.0, 150.0) / 0.891, true},
        {"by hand, solution", false, 0.03, 2.0, 1.05, 150.0, byHand, false, 1.05 * KV(0.03, 2.0, 150.0) / 0.891, true},
        {"by hand, density 1: the blank's kinematic", true, 0.03, 2.0, 1.0, 150.0, byHand, false,
         KV(0.03, 2.0, 150.0) / (0.891 / 0.997), true},
        {"zero blank time", false, 1.0, 0.0, 1.0, 150.0, BlankReference{0, 0, 1.0, 0, 1.0, 2}, false, 0.0, false},
        {"no sample time", false, 0.03, 2.0, 1.0, 0.0, measured, false, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RelativeViscosityResult r = RelativeViscosity(c.known, c.c, c.e, c.density, c.t, c.blank, c.unity);
        EXPECT_NEAR(r.value, c.rv, 1e-12);
        EXPECT_EQ(r.constantsUsed, c.constantsUsed);
    }
    EXPECT_EQ(SolventDynamicViscosity(1.0, 0.03, 2.0, 100.0), 0.0);
    EXPECT_EQ(SolventDynamicViscosity(0.87, 1.0, 0.0, 100.0), 0.0);
    EXPECT_NEAR(SolventDynamicViscosity(0.87, 0.03, 2.0, 100.0), 0.87 * KV(0.03, 2.0, 100.0), 1e-12);
}

TEST_F(PolymerActionTest, StateLinesRoundTripAndShortLinesChangeNothing) {
    CPolyBlnkAction& blank = Make<CPolyBlnkAction>(L"b");
    blank.Param<double>(L"Density")->value = 0.867;
    blank.SyncWithInstrument(false);
    CPolyKnownAction& known = Make<CPolyKnownAction>(L"k");
    known.Param<double>(L"KnownRV")->value = 2.25;
    known.Param<std::wstring>(L"BlankLastUsed")->value = L"Water";
    known.Param<std::wstring>(L"ConcentrationImportPath")->value = L"/data/bottles.csv";
    known.SyncWithInstrument(false);
    CPolyvaneAction& solution = Make<CPolyvaneAction>(L"s");
    solution.Param<double>(L"ARVFactor")->value = 0.28;
    solution.Param<bool>(L"MultiplyARV")->value = false;
    solution.SyncWithInstrument(false);
    const struct {
        CViscAction* action;
        std::ptrdiff_t fields;
        std::wstring start;
    } cases[] = {
        {&blank, 19, L"1\tb\t0\t"},
        {&known, 21, L"1\tk\t2.250000000000000\t0\t"},
        {&solution, 22, L"1\ts\t0\t"},
    };
    for (const auto& c : cases) {
        const std::wstring line = c.action->getState();
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        EXPECT_EQ(std::count(line.begin(), line.end(), L'\t'), c.fields);
        EXPECT_EQ(line.substr(0, c.start.size()), c.start);
        c.action->setSampleID(L"other");
        c.action->setState(line);
        EXPECT_EQ(c.action->getState(), line);
        // A line too short for the solution's fields: the action keeps what it had.
        c.action->setState(L"0\tshort\t1\t");
        EXPECT_EQ(c.action->getState(), line);
    }
    EXPECT_NE(known.getState().find(L"\tWater\t/data/bottles.csv\t"), std::wstring::npos);
    EXPECT_NE(solution.getState().find(L"\t0.280000000000000\t0\t"), std::wstring::npos);
    // An older 17-field line: concentration, density, blank and path in fields 13 to 16.
    CPolyvaneAction older(*m_driver);
    older.setState(L"1\told\t0\t1\t0.5\t3\t0\t2\t0.3\t1\t0\t1\t0\t0.25\t0.9\tOld blank\tpath\t");
    EXPECT_EQ(older.getSampleID(), L"old");
    EXPECT_EQ(older.Param<double>(L"Concentration")->value, 0.25);
    EXPECT_EQ(older.Param<double>(L"Density")->value, 0.9);
    EXPECT_EQ(older.Param<std::wstring>(L"BlankLastUsed")->value, L"Old blank");
    EXPECT_EQ(older.Param<double>(L"ARVFactor")->value, 0.28); // the instrument's last
}

} // namespace
} // namespace MINI_LX
