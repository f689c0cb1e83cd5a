/*
 * Checks the storage of named texts in the State table against a real database file, which is
 * recreated before each test. The storage tests write, read, list and delete through
 * IStateStorage, and two helpers turn a raised HVXArchiveException into plain values to compare.
 * Two tests remove the database after the set-up to provoke failures and rely on the next set-up
 * to make it again. The last test reaches the same table through the analysis and instrument
 * archives, where a failed load arrives as an ArchiveException instead.
 */
#include "appcore/analysis/Analysis.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/IStateStorage.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Resources.h"
#include "utilities/HVXException.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using archivetest::TestHome;

// The user message and level of the HVXArchiveException the operation raises.
template <class Operation>
std::pair<std::wstring, int> archiveFailure(Operation&& operation) {
    // Only HVXArchiveException is turned into a result; an exception of another type leaves the
    // helper and fails the test by itself.
    try {
        operation();
    } catch (const HVXCMN::HVXArchiveException& e) {
        // Boost returns a null pointer for a detail the exception does not carry, so a missing
        // message reads as empty text and a missing level as -1.
        const std::wstring* message = boost::get_error_info<HVXCMN::tagUserMessage>(e);
        const HVXCMN::HVXExceptionLevel* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(e);
        return {message ? *message : L"", level ? int(*level) : -1};
    }
    // Reached only when the operation returned normally. ADD_FAILURE does not stop the test, so a
    // value must still be returned: empty text and level 0.
    ADD_FAILURE() << "no HVXArchiveException";
    return {};
}

class StateStorageTest : public ::testing::Test {
protected:
    void SetUp() override { TestHome::instance().recreateDatabase(); }
    // Initialized when the fixture is constructed, so the storage object is obtained before SetUp
    // recreates the database.
    std::shared_ptr<APPCORE::IStateStorage> m_storage = APPCORE::GetStateStorage();
};

TEST_F(StateStorageTest, StoresReadsAndFindsByIdAndType) {
    m_storage->storeState(L"Night run.TLX", L"TLX", L"first");
    m_storage->storeState(L"Night run.TLX", L"Other", L"second \"quoted\" 'text'");

    // Preset so that a read that leaves its argument untouched cannot pass.
    std::wstring state = L"unchanged";
    m_storage->retrieveState(L"Night run.TLX", L"TLX", state);
    EXPECT_EQ(state, L"second \"quoted\" 'text'"); // one record: the second text under the first type

    auto connection = TestHome::instance().open();
    EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(*) FROM State"), 1);

    // The id exists but its record kept the type TLX, so asking with the type of the second store
    // counts as not found.
    const auto [message, level] = archiveFailure([&] { m_storage->retrieveState(L"Night run.TLX", L"Other", state); });
    EXPECT_EQ(message, L"'Night run.TLX' not found in samples.mdb.");
    EXPECT_EQ(level, 1);
}

TEST_F(StateStorageTest, LongTextWithQuotesIsReadBackWhole) {
    std::wstring text;
    // Cycles through five characters, both quote marks and one outside ASCII among them: i = 7
    // picks index 2, the single quote. The text is 100,000 characters long.
    for (int i = 0; i < 100'000; ++i)
        text += L"ab'\"\x0416"[i % 5];
    m_storage->storeState(L"Big.T", L"T", text);
    std::wstring read;
    m_storage->retrieveState(L"Big.T", L"T", read);
    EXPECT_EQ(read, text);
}

TEST_F(StateStorageTest, ListsNamesOfOneTypeAndAppends) {
    // All are stored with the type "any", so the listing can only go by the end of the id. For
    // "T", x.y.T loses just its last part and gives x.y, while E.XT must not match, as its T does
    // not follow the dot.
    for (const wchar_t* id : {L"A.T", L"B.T", L"C.U", L"x.y.T", L"D.T_", L"E.XT"})
        m_storage->storeState(id, L"any", L"s");
    std::vector<std::wstring> names = {L"kept"};
    m_storage->retrieveListOfStates(names, L"T");
    // The order of the listing is left open. Sorting starts after the first element, so the entry
    // already in the vector must still be in front.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"A", L"B", L"x.y"}));

    names.clear();
    m_storage->retrieveListOfStates(names, L"T_"); // the underscore is no wildcard
    EXPECT_EQ(names, std::vector<std::wstring>{L"D"});
}

TEST_F(StateStorageTest, EmptyTextDeletesAndDeleteOfMissingRecordIsNoFailure) {
    auto other = APPCORE::GetStateStorage();
    EXPECT_NE(other.get(), m_storage.get());
    m_storage->storeState(L"Gone.T", L"T", L"x");
    // Written through the second object and read through the first, so the deletion must take
    // effect in the shared database and not in one object.
    other->storeState(L"Gone.T", L"T", L"");
    std::wstring state;
    EXPECT_EQ(archiveFailure([&] { m_storage->retrieveState(L"Gone.T", L"T", state); }).first,
              L"'Gone.T' not found in samples.mdb.");

    m_storage->storeState(L"Kept.T", L"T", L"x");
    m_storage->deleteState(L"Kept.T");
    // Nothing is left to delete here; an exception would fail the test.
    m_storage->deleteState(L"Kept.T");
    EXPECT_EQ(archiveFailure([&] { m_storage->retrieveState(L"Kept.T", L"T", state); }).first,
              L"'Kept.T' not found in samples.mdb.");
}

TEST_F(StateStorageTest, DatabaseFailuresCarryTheIdInTheirText) {
    TestHome::instance().removeDatabase();
    std::wstring state;
    std::vector<std::wstring> names;
    // The elements of a braced list are evaluated in order, so the results below stand at the
    // index of their call.
    const std::pair<std::wstring, int> expected[] = {
        archiveFailure([&] { m_storage->storeState(L"N.T", L"T", L"x"); }),
        archiveFailure([&] { m_storage->retrieveState(L"N.T", L"T", state); }),
        archiveFailure([&] { m_storage->deleteState(L"N.T"); }),
        archiveFailure([&] { m_storage->retrieveListOfStates(names, L"T"); }),
    };
    // A store the database refused says why.
    EXPECT_EQ(expected[0],
              std::make_pair(std::wstring(L"Unable to store N.T: the database file cannot be opened or read."), 1));
    EXPECT_EQ(expected[1], std::make_pair(std::wstring(L"Unable to load N.T."), 1));
    EXPECT_EQ(expected[2], std::make_pair(std::wstring(L"Unable to delete N.T."), 1));
    // A listing has no id, so its message names the type asked for.
    EXPECT_EQ(expected[3], std::make_pair(std::wstring(L"Unable to load T."), 1));
}

// Whether the failure of retrieveState says the record is missing.
template <class Operation>
bool failsAsNotFound(Operation&& operation) {
    try {
        operation();
    } catch (const HVXCMN::HVXArchiveException& e) {
        return APPCORE::isStateNotFound(e);
    }
    // Needed beside the return value: a caller that expects false would otherwise pass although
    // nothing was raised.
    ADD_FAILURE() << "no HVXArchiveException";
    return false;
}

TEST_F(StateStorageTest, OnlyAMissingRecordIsTaggedNotFound) {
    std::wstring state;
    EXPECT_TRUE(failsAsNotFound([&] { m_storage->retrieveState(L"Absent.T", L"T", state); }));
    // The same call with the same id now fails for another cause, which must not be taken for a
    // missing record.
    TestHome::instance().removeDatabase();
    EXPECT_FALSE(failsAsNotFound([&] { m_storage->retrieveState(L"Absent.T", L"T", state); }));
}

// An analysis plug-in as the archive sees it.
class FakeAnalysis final : public Analysis {
public:
    void Refresh() override {}
    platform::ui::CWnd* OpenView() override { return nullptr; }
    Action* CreateConfigAction(int) override { return nullptr; }
    std::wstring GetName() override { return L"name"; }
    std::wstring GetConfiguration() override { return configuration; }
    std::wstring GetType() override { return L"Export"; }
    void SetName(std::wstring) override {}
    // The archive knows the object only as an Analysis, so a loaded text gets into the field
    // through this call.
    void SetConfiguration(std::wstring text) override { configuration = std::move(text); }

    std::wstring configuration;
};

TEST_F(StateStorageTest, AnalysisConfigurationsAreStoredUnderTheAnalysisType) {
    FakeAnalysis saved;
    saved.configuration = L"columns=3;sep=\"'\"";
    GetAnalysisArchive()->saveConfiguration(L"Daily.Export", &saved);

    // A fresh object with an empty configuration, so the text compared must come from the
    // database.
    FakeAnalysis loaded;
    GetAnalysisArchive()->loadConfiguration(L"Daily.Export", &loaded);
    EXPECT_EQ(loaded.configuration, saved.configuration);

    std::vector<std::wstring> names;
    GetInstrumentArchive()->listStates(names, L"Export"); // both archives share the table
    EXPECT_EQ(names, std::vector<std::wstring>{L"Daily"});

    // Deleted through one archive and loaded through the other, which must then report the record
    // as missing.
    GetInstrumentArchive()->deleteState(L"Daily.Export");
    try {
        GetAnalysisArchive()->loadConfiguration(L"Daily.Export", &loaded);
        ADD_FAILURE() << "loaded a deleted configuration";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.getInfo().reason, L"'Daily.Export' not found in samples.mdb.");
    }
}

} // namespace
