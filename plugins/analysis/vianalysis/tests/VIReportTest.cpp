/*
 * Checks the VI report's columns and rows against pairs of samples in a real database. A test
 * inserts rows linked by GUID and sets m_settings; rows() then builds the columns from those
 * settings, retrieves the pairs in the selected window and turns each into a report row or a
 * failure. Settings therefore have to be changed before rows() is called, and rows inserted before
 * that too. Cells are looked up by column tag, so the value checks do not depend on column order.
 */
#include "plugins/analysis/vianalysis/VIReport.h"

#include "plugins/analysis/vianalysis/VIAnalysisResources.h"
#include "plugins/framework/AnalysisException.h"
#include "plugins/framework/VIPairs.h"

#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace db = platform::database;
using archivetest::TestHome;

namespace {

// One sample to insert. The defaults put it inside the January window of the fixture and mark it
// valid, so a test names only what matters to it.
struct Row {
    std::string id;
    std::string lowId; // the row its "VI Low GUID" names; itself when empty
    double temperature;
    double viscosity;
    std::string description;
    std::string timestamp = "2026-01-10 09:00:00";
    int valid = 1;
};

// Gives the same GUID for the same id throughout the process, so a row can name its partner before
// that partner is inserted: "A-high" may come ahead of "A-low".
std::string guidOf(const std::string& id) {
    static std::map<std::string, std::string> guids;
    // The lookup adds an empty text for a new id, which is how the next line knows that the GUID
    // is still to be made.
    auto& guid = guids[id];
    if (guid.empty()) {
        const std::wstring text = Guid::create().toString();
        // Narrowing character by character loses nothing, as a GUID's text is plain ASCII.
        guid.assign(text.begin(), text.end());
    }
    return guid;
}

// The cell of a column by its tag.
const DataTypeInfo& cell(const CUpdateData& row, const std::wstring& tag) {
    for (const auto& c : row.cells) {
        if (c->tag == tag)
            return *c;
    }
    throw std::runtime_error("no such column");
}

double number(const CUpdateData& row, const std::wstring& tag) {
    // A cell that holds no double makes std::get throw, which fails the test and not just the
    // comparison.
    return std::get<double>(cell(row, tag).value);
}

class VIReportTest : public testing::Test {
protected:
    // Every test starts with an empty database and a window that covers January 2026, where both
    // the default timestamp and the fixed match time of insert() lie.
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_selection.start = L"01/01/2026 00:00:00";
        m_selection.end = L"01/31/2026 23:59:59";
        m_selection.dynamic = true;
    }

    // Writes all rows in one transaction. Nothing is kept unless the commit at the end is reached,
    // and it has to be reached before rows() reads through the archive.
    void insert(const std::vector<Row>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection,
                                "INSERT INTO Samples (s_GUID, \"VI Low GUID\", \"VI Match Time\", Timestamp, Description, "
                                "Instrument, Tray, \"Average Temperature\", \"Average Viscosity\", Valid) "
                                "VALUES (?, ?, '2026-01-10 10:00:00', ?, ?, 'TLX62-A', 'S-17', ?, ?, ?)");
        for (const Row& row : rows) {
            // A statement that has been stepped has to be reset before new values can be bound to
            // it.
            statement.reset();
            // The values follow the order of the question marks: GUID, low GUID, timestamp,
            // description, temperature, viscosity, valid. A row without lowId names itself, which
            // makes it the low row that its partner points to.
            statement.bindAll({guidOf(row.id), guidOf(row.lowId.empty() ? row.id : row.lowId), row.timestamp,
                               row.description, row.temperature, row.viscosity, std::int64_t{row.valid}});
            statement.step();
        }
        transaction.commit();
    }

    // The report rows of every pair in the window; failures as their reasons.
    std::vector<std::unique_ptr<CUpdateData>> rows(std::vector<std::wstring>* failures = nullptr) {
        // Built anew on each call, so a test can change the settings and call again to see the
        // same pairs differently.
        ArrayOfDataTypeInfo columns;
        VIREPORT::BuildColumns(m_settings, columns);
        std::vector<std::unique_ptr<CUpdateData>> out;
        for (const VIPair& pair : RetrieveVIPairs(*GetSampleArchive(), m_selection)) {
            try {
                out.push_back(VIREPORT::BuildRow(*pair.low, *pair.high, m_settings, columns, L"VI Report"));
            } catch (const AnalysisException& error) {
                // BuildRow has to pass the report name it was given on to the error.
                EXPECT_EQ(error.getInfo().instrumentType, L"VI Report");
                // Without a list the failures are dropped, so a test that passes none has to check
                // the number of rows it gets.
                if (failures)
                    failures->push_back(error.getInfo().reason + L" | " + error.getInfo().sampleID);
            }
        }
        return out;
    }

    CVIConfig m_settings;
    VIPairSelection m_selection;
};

} // namespace

// Each expected text is name, units, a bar and the format. The default precisions show in the
// formats: 0 decimals for the VI, 4 significant digits for the KV, 1 decimal for the SUS and 2 for
// the temperatures. The "#" in the KV format keeps trailing zeros, so 5.05 is shown as 5.050.
TEST_F(VIReportTest, ColumnsFollowTheSettings) {
    m_settings.ShowKv = true;
    m_settings.ShowSus = true;
    m_settings.ShowTechnician = true;
    m_settings.TempFahrenheit = true;
    m_settings.KvUnitsCst = true;
    m_settings.ExtraKvTemp = 37.78;
    ArrayOfDataTypeInfo columns;
    VIREPORT::BuildColumns(m_settings, columns);
    std::vector<std::wstring> headings;
    for (const auto& column : columns)
        headings.push_back(column->name + column->units + L"|" + column->format);
    EXPECT_EQ(headings, (std::vector<std::wstring>{
                            L"Sample ID|", L"INV|", L"VI|%4.0f", L"KV40C (cSt)|%- #8.4g", L"KV100C (cSt)|%- #8.4g",
                            L"SUS100F (s)|%5.1f", L"SUS210F (s)|%5.1f", L"KV 1 (cSt)|%- #8.4g",
                            L"Temp 1 (°F)|%6.2f", L"Date 1|%x", L"Time 1|%H:%M:%S", L"Technician 1|",
                            L"KV 2 (cSt)|%- #8.4g", L"Temp 2 (°F)|%6.2f", L"Date 2|%x", L"Time 2|%H:%M:%S",
                            L"Technician 2|", L"KV37.78 (°F)|%- #8.4g"}));
}

TEST_F(VIReportTest, ValuesOfAPairFromTheDatabase) {
    // The high row inserted first; either order of the two rows orders by temperature.
    insert({{"A-high", "A-low", 100.02, 5.05, "Oil A", "2026-01-10 09:30:00"},
            {"A-low", "", 40.00, 22.83, "Oil A", "2026-01-10 09:00:00", 0}});
    m_settings.ShowKv100And210F = true;
    m_settings.ShowTube = true;
    const auto found = rows();
    // Two linked samples make one row, so a second row here would mean that a sample had been
    // paired twice.
    ASSERT_EQ(found.size(), 1u);
    const CUpdateData& row = *found[0];
    EXPECT_EQ(std::get<std::wstring>(cell(row, L"ID").value), L"Oil A");
    // Only the low sample was inserted as not valid; one such sample is enough to mark the pair.
    EXPECT_EQ(std::get<std::wstring>(cell(row, L"INV").value), L"X");
    // Both temperatures within 0.03 °C of 40 and 100: the measured values are KV40 and KV100.
    EXPECT_DOUBLE_EQ(number(row, L"KV40C"), 22.83);
    EXPECT_DOUBLE_EQ(number(row, L"KV100C"), 5.05);
    EXPECT_NEAR(number(row, L"VI"), 156.4607, 1e-3);
    // The colder sample fills the first set of columns although it was inserted second.
    EXPECT_DOUBLE_EQ(number(row, L"TEMP1"), 40.00);
    EXPECT_EQ(std::get<std::wstring>(cell(row, L"TUBE2").value), L"S-17");
    // The row's time is the earlier of the two.
    EXPECT_EQ(row.time, std::get<OleDateTime>(cell(row, L"DATE1").value));
}

TEST_F(VIReportTest, ATemperatureOutsideTheWindowIsExtrapolated) {
    // 40.05 is 0.05 away from 40, more than the 0.03 allowed, so the measured 22.83 cannot stand
    // as KV40.
    insert({{"B-low", "", 40.05, 22.83, "Oil B"}, {"B-high", "B-low", 100.0, 5.05, "Oil B"}});
    m_settings.ShowKv100And210F = true;
    const auto found = rows();
    ASSERT_EQ(found.size(), 1u);
    // Oil is thicker when colder: 22.83 at 40.05 °C becomes slightly more at 40 °C, and more again
    // at 100 °F, which is about 37.8 °C.
    EXPECT_NEAR(number(*found[0], L"KV40C"), 22.87007, 1e-4);
    EXPECT_NEAR(number(*found[0], L"KV100F"), 24.75076, 1e-4);
}

TEST_F(VIReportTest, PairsThatGiveNoIndexAreReportedNotShown) {
    // The two samples of each pair have different descriptions, so the failure shows which of them
    // is named: in all three pairs it is the one that links to the other.
    insert({// the linked row is colder but thinner
            {"C-low", "", 40.0, 22.83, "Oil C"},
            {"C-high", "C-low", 30.0, 5.05, "Oil C2"},
            // equal temperatures
            {"D-low", "", 40.0, 22.83, "Oil D"},
            {"D-high", "D-low", 40.0, 5.05, "Oil D2"},
            // KV100 below 2.0
            {"E-low", "", 40.0, 5.0, "Oil E"},
            {"E-high", "E-low", 100.0, 1.5, "Oil E2"}});
    std::vector<std::wstring> failures;
    // Each failing pair is caught on its own, so the first does not keep the other two from being
    // reported.
    EXPECT_TRUE(rows(&failures).empty());
    // Sorted so that the check does not depend on the order in which the pairs are retrieved.
    // "High" comes before "Low", which puts Oil E2 first.
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, (std::vector<std::wstring>{
                            L"VI calculation error. High temp KV < 2.0  (mm²/s). | Oil E2",
                            L"VI calculation error. Low temp must be less than high temp. | Oil C2",
                            L"VI calculation error. Low temp must be less than high temp. | Oil D2"}));
}

TEST_F(VIReportTest, TheIndexIsThatOfTheStoredViscositiesAtAnyPrecisionOfTheirColumns) {
    // At two significant figures the KV columns show 23 and 5.1, 99 and 14, 20 and 4.4: indices of
    // 158.6, 143.9 and 133.0 for pairs whose index is 156.5, 148.4 and 138.3.
    insert({{"F-low", "", 40.0, 22.83, "Oil F"},
            {"F-high", "F-low", 100.0, 5.051, "Oil F"},
            {"G-low", "", 40.0, 98.86, "Oil G"},
            {"G-high", "G-low", 100.0, 14.28, "Oil G"},
            {"H-low", "", 40.0, 19.54, "Oil H"},
            {"H-high", "H-low", 100.0, 4.39, "Oil H"}});
    m_settings.ShowKv = true;
    m_settings.ShowKv40And100C = true;
    m_settings.ViDecimals = 1;
    const std::map<std::wstring, double> expected = {{L"Oil F", 156.5}, {L"Oil G", 148.4}, {L"Oil H", 138.3}};
    // Two significant digits and no decimals both round the KV columns coarsely, the second
    // showing 5.051 as 5 and 4.39 as 4, while six digits show the stored values in full. The index
    // has to come out the same for all three.
    for (const auto& [precision, significant] : {std::pair{2, true}, std::pair{0, false}, std::pair{6, true}}) {
        SCOPED_TRACE(precision);
        m_settings.KvPrecision = precision;
        m_settings.KvSignificant = significant;
        // The database is left as it is between rounds; only the settings change, and rows()
        // applies them.
        const auto found = rows();
        ASSERT_EQ(found.size(), 3u);
        for (const auto& row : found) {
            const std::wstring id = std::get<std::wstring>(cell(*row, L"ID").value);
            // 0.05 is half a step of the one decimal in the expected values. An index taken from
            // the rounded columns would be off by 2.1 or more at two significant digits, as 158.6
            // is from 156.5.
            EXPECT_NEAR(number(*row, L"VI"), expected.at(id), 0.05) << std::string(id.begin(), id.end());
        }
    }
}
