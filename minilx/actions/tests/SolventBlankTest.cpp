// Solvent blank value texts and the blank store over an in-memory State table that can fail.

#include "minilx/actions/SolventBlank.h"
#include "minilx/actions/SolventBlankStore.h"
#include "minilx/actions/tests/MemoryStateStorage.h"

#include "appcore/database/IStateStorage.h"
#include "platform/system/tests/UserLocaleScope.h"
#include "utilities/HVXException.h"

#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

#include <locale>
#include <map>
#include <set>
#include <stdexcept>

namespace {

using MINI_LX::SolventBlank;
using MINI_LX::SolventBlankStore;

using MINI_LX::test::MemoryStates;

// The check comes first because std::locale's constructor throws std::runtime_error for a locale
// name the system doesn't have.
std::locale commaLocale() {
    platform::numbers::test::requireDecimalCommaLocale();
    return std::locale(platform::numbers::test::kDecimalCommaLocale);
}

// The State row key of the blank named "Water": the name, then a fixed suffix. The tests use it to
// look at the row directly and to make access to it fail.
const std::wstring kId = L"Water.miniPX Solvent Blank";

TEST(SolventBlankTest, ValueTextHasSixFieldsWithADecimalPointInAnyLocale) {
    // A program locale that writes a decimal comma must not reach the stored text.
    struct GlobalLocale {
        // std::locale::global returns the locale it replaces, so this member holds what the
        // destructor puts back. Without that, later tests in the same process would run with the
        // decimal comma.
        std::locale before = std::locale::global(commaLocale());
        ~GlobalLocale() { std::locale::global(before); }
    } global;
    const SolventBlank user{0.891, 0, 0, 0, 0.997, 0};
    const SolventBlank measured{0.8903, 102.345678, 0.0101, 12.5, 0.9982, 2};
    // The five doubles are written with six decimals and the bulb as a plain integer. Fields are
    // separated by commas, so a decimal comma would split one number into two fields.
    EXPECT_EQ(user.format(), L"0.891000,0.000000,0.000000,0.000000,0.997000,0");
    EXPECT_EQ(measured.format(), L"0.890300,102.345678,0.010100,12.500000,0.998200,2");
    EXPECT_TRUE(user.userDefined());
    EXPECT_FALSE(measured.userDefined());
}

TEST(SolventBlankTest, ParsesFieldsInOrderAndCountsThem) {
    struct Case {
        const wchar_t* value;
        std::size_t fields;
        double viscosity, efflux, c;
        int bulb;
    };
    // Fields that are missing or empty read as zero, but an empty field between commas still
    // counts: "1.5,,0.02" gives three fields with an efflux of 0. An empty text has no fields, not
    // one.
    const Case cases[] = {
        {L"0.890300,102.345678,0.010100,12.500000,0.998200,2", 6, 0.8903, 102.345678, 0.0101, 2},
        {L"0.891000,0.000000,0.000000,0.000000,0.997000,0", 6, 0.891, 0, 0, 0},
        {L"1.5,20.25", 2, 1.5, 20.25, 0, 0},
        {L"1.5,,0.02", 3, 1.5, 0, 0.02, 0},
        {L"", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const SolventBlank::Parsed parsed = SolventBlank::parse(c.value);
        EXPECT_EQ(parsed.fieldCount, c.fields);
        // A short text still yields the values it has; only complete() tells it from a full
        // record.
        EXPECT_EQ(parsed.complete(), c.fields == 6);
        EXPECT_DOUBLE_EQ(parsed.blank.viscosity, c.viscosity);
        EXPECT_DOUBLE_EQ(parsed.blank.efflux, c.efflux);
        EXPECT_DOUBLE_EQ(parsed.blank.constantC, c.c);
        EXPECT_EQ(parsed.blank.bulb, c.bulb);
    }
}

TEST(SolventBlankTest, NamesTakeTheNameEditsCharactersUpToTwentyOne) {
    EXPECT_TRUE(SolventBlank::isValidName(L"Toluene (dry) - 2"));
    EXPECT_TRUE(SolventBlank::isValidName(std::wstring(21, L'a')));
    EXPECT_FALSE(SolventBlank::isValidName(std::wstring(22, L'a')));
    EXPECT_FALSE(SolventBlank::isValidName(L""));
    // Each name is short and differs from a valid one by a single character, so a refusal can't
    // come from the length.
    for (const wchar_t* name : {L"a.b", L"a'b", L"a%", L"a,b", L"a\tb"})
        EXPECT_FALSE(SolventBlank::isValidName(name)) << name;
}

TEST(SolventBlankTest, CreateRefusesAnExistingNameAndKeepsItsRecord) {
    auto states = std::make_shared<MemoryStates>();
    SolventBlankStore store(states);
    EXPECT_TRUE(store.create(L"Water", {0.891, 0, 0, 0, 0.997, 0}));
    EXPECT_EQ(states->rows.at(kId), std::make_pair(std::wstring(L"Blank"),
                                                   std::wstring(L"0.891000,0.000000,0.000000,0.000000,0.997000,0")));
    store.store(L"Water", {0.9, 100, 0.01, 10, 0.998, 1}); // a blank run replaces
    // Copied before the refused create, so that the comparison below shows the measured record was
    // left untouched.
    const std::wstring measured = states->rows.at(kId).second;
    EXPECT_FALSE(store.create(L"Water", {1.0, 0, 0, 0, 1.0, 0}));
    EXPECT_EQ(states->rows.at(kId).second, measured);
    // Stops the test here if the blank is absent, since the next line dereferences the result.
    ASSERT_TRUE(store.read(L"Water"));
    EXPECT_EQ(store.read(L"Water")->blank.bulb, 1);
    // An absent blank gives an empty result and no exception, unlike a read that fails.
    EXPECT_FALSE(store.read(L"Oil"));
}

TEST(SolventBlankTest, AFailedReadIsAnErrorNotAnAbsentBlank) {
    auto states = std::make_shared<MemoryStates>();
    SolventBlankStore store(states);
    store.store(L"Water", {0.9, 100, 0.01, 10, 0.998, 1});
    // The row stays in the table; only access to it fails until the set is cleared.
    states->failing.insert(kId);
    EXPECT_THROW(store.read(L"Water"), HVXCMN::HVXException);
    // Create must not overwrite a blank it could not read.
    EXPECT_THROW(store.create(L"Water", {1.0, 0, 0, 0, 1.0, 0}), HVXCMN::HVXException);
    states->failing.clear();
    // An efflux of 100 also proves that the failed create wrote nothing, as its record would have
    // given 0.
    EXPECT_DOUBLE_EQ(store.read(L"Water")->blank.efflux, 100);
    states->listFails = true;
    EXPECT_THROW(store.names(), HVXCMN::HVXException);
}

TEST(SolventBlankTest, RemoveAllTakesTheChosenKindsAndCountsWhatItCouldNot) {
    auto states = std::make_shared<MemoryStates>();
    SolventBlankStore store(states);
    store.store(L"Hand", {0.891, 0, 0, 0, 0.997, 0});
    store.store(L"Run", {0.9, 100, 0.01, 10, 0.998, 1});
    store.store(L"Run2", {0.9, 100, 0.02, 10, 0.998, 2});
    // Only two of six fields, so the record is incomplete and can't be sorted into either kind.
    states->rows[L"Short.miniPX Solvent Blank"] = {L"Blank", L"0.5,12"};
    states->rows[L"Other.Analysis"] = {L"Analysis", L"x"};
    const std::vector<std::wstring> names = store.names();
    // Four blanks: the Analysis row isn't listed.
    ASSERT_EQ(names.size(), 4u);

    struct Case {
        unsigned kinds;
        std::set<std::wstring> kept;
        int removed, failed;
    };
    // With one kind chosen, "Short" is kept and counted as failed: kMeasured removes "Run" and
    // "Run2", giving 2 and 1. With both kinds chosen its kind doesn't matter, so all four go and
    // none fails.
    const Case cases[] = {
        {SolventBlankStore::kMeasured, {L"Hand", L"Short"}, 2, 1},
        {SolventBlankStore::kUserDefined, {L"Run", L"Run2", L"Short"}, 1, 1},
        {SolventBlankStore::kBothKinds, {}, 4, 0},
    };
    // removeAll deletes rows, so each case starts again from this copy.
    const auto before = states->rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        states->rows = before;
        const SolventBlankStore::RemoveAllResult result = store.removeAll(names, c.kinds);
        EXPECT_EQ(result.removed, c.removed);
        EXPECT_EQ(result.failed, c.failed);
        const std::vector<std::wstring> left = store.names();
        EXPECT_EQ(std::set<std::wstring>(left.begin(), left.end()), c.kept);
        EXPECT_TRUE(states->rows.count(L"Other.Analysis"));
    }

    // A deletion that fails is counted; the others still go.
    states->rows = before;
    // Of the four names only "Run" fails, which leaves three removed, "Short" among them.
    states->failing.insert(L"Run.miniPX Solvent Blank");
    const SolventBlankStore::RemoveAllResult result = store.removeAll(names, SolventBlankStore::kBothKinds);
    EXPECT_EQ(result.removed, 3);
    EXPECT_EQ(result.failed, 1);
}

} // namespace
