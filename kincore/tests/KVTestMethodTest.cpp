/*
 * Checks the test method classes: their identity, the lookup between names and identifiers,
 * renaming, copying, and access to their parameters. A table with one row per method class drives
 * the identity test, and the remaining tests build the methods they need themselves, so no test
 * depends on another. The small parameter classes take the place of an instrument's parameter
 * store and differ in what they offer: basic parameters, additional determination counts, or no
 * child interface. Display texts come from the kincore string resource, which must be available
 * when the tests run.
 */
#include "kincore/KVTestMethod.h"

#include "framework/ConfigParameterMap.h"
#include "framework/IChild.h"
#include "framework/TestParameters.h"
#include "kincore/AdditivesMethod.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/CheckStandardMethod.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/FormulatedOilsMethod.h"
#include "kincore/GasOilsMethod.h"
#include "kincore/JetFuelsMethod.h"
#include "kincore/MethodIDAssociations.h"
#include "kincore/NullMethod.h"
#include "kincore/PetroleumWaxesMethod.h"
#include "kincore/ResidualFuelsMethod.h"
#include "kincore/UserKV1Method.h"
#include "kincore/UserKV2Method.h"
#include "kincore/UserKV3Method.h"
#include "kincore/UserKV4Method.h"
#include "kincore/UserKV5Method.h"

#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <utility>

namespace {

using namespace KV_COMMON;

// Expected texts are looked up by identifier instead of being repeated in the tests, so a changed
// wording in the resource needs no change in the method table.
std::wstring LoadKincoreString(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle("kincore"));
}

// A method's parameters as an instrument driver would keep them.
class MethodParameters : public ORVANTA_CMN::TestParameters, public ORVANTA_CMN::IChild {
public:
    MethodParameters() {
        // The two parameters have different classifications, "Method Parameters" and "Preheat",
        // which the classification test relies on. The format with two decimals is why a value set
        // as "100" reads back as "100.00".
        ORVANTA_CMN::AddDouble(GetDataMap(), 40.0, 1, L"Temperature", L"", L"Temperature", L"Method Parameters",
                               L"Method Parameters", L"%.2f", ORVANTA_CMN::UserAccessLevel0, {L"15", L"150"},
                               ORVANTA_CMN::UITypeRange);
        ORVANTA_CMN::AddBool(GetDataMap(), false, 2, L"Preheat", L"", L"Preheat", L"Preheat", L"Preheat",
                             ORVANTA_CMN::UserAccessLevel0);
    }

private:
    // Empty because the constructor adds the parameters together with their initial values.
    void SetDefaults() override {}
};

// Method parameters with the two determination counts.
class CountParameters : public MethodParameters {
public:
    // Runs after the base constructor, so the map then holds four parameters. The initial counts 3
    // and 2 are what the range test expects to find again after a refused text.
    CountParameters() {
        for (const auto& [key, value] : {std::pair{L"Max Determinations", 3}, std::pair{L"Required Determinations", 2}})
            ORVANTA_CMN::AddUINT8(GetDataMap(), std::uint8_t(value), 3, key, L"", key, L"Drop Criteria",
                                  L"Drop Criteria", L"%u", ORVANTA_CMN::UserAccessLevel2, {},
                                  ORVANTA_CMN::UITypeRange);
    }
};

// Parameters that are no child of anything.
class PlainParameters : public ORVANTA_CMN::TestParameters {
    // Without IChild among its bases, a cast to that interface fails, which the child test needs.
    void SetDefaults() override {}
};

// What one method class should look like. Description and creation are stored as functions, so
// they run inside the test, under the trace that names the class.
struct MethodRow {
    const char* className;
    std::function<ORVANTA_CMN::ActionDescription()> description;
    std::uint16_t rank;
    std::wstring internalName;
    std::wstring displayName;
    unsigned descriptionId;
    bool userDefinable;
    std::function<std::shared_ptr<ITestMethod>()> create;
};

// The rows must stay in rank order from 0 without gaps, because the identity test counts along.
// JetFuelsMethod therefore comes last with rank 14, although its texts 610 and 611 lie between
// those of other methods.
std::vector<MethodRow> methodTable() {
    // Makes a new parameter object for each created method, so no two rows share parameters.
    const auto params = [] { return std::make_shared<MethodParameters>(); };
    // The five user methods share one prefix text and add their digit: "User KV " and "3" give
    // "User KV 3". Their description text 621 is shared too.
    const auto user = [](const wchar_t* digit) { return LoadKincoreString(620) + digit; };
    // The creating lambdas capture by value because they are called after this function has
    // returned; a reference to params would dangle by then.
    return {
        {"NullMethod", NullMethod::methodDescription, NullMethod::RANK, L"Null Action", LoadKincoreString(600), 601,
         false, [] { return NullMethod::create(); }},
        {"CheckStandardMethod", CheckStandardMethod::methodDescription, CheckStandardMethod::RANK, L"CheckStandard",
         LoadKincoreString(602), 603, false, [=] { return CheckStandardMethod::create(params()); }},
        {"BaseOilsMethod", BaseOilsMethod::methodDescription, BaseOilsMethod::RANK, L"BaseOils",
         LoadKincoreString(604), 605, true, [=] { return BaseOilsMethod::create(params()); }},
        {"DieselFuelsMethod", DieselFuelsMethod::methodDescription, DieselFuelsMethod::RANK, L"DieselFuels",
         LoadKincoreString(606), 607, true, [=] { return DieselFuelsMethod::create(params()); }},
        {"FormulatedOilsMethod", FormulatedOilsMethod::methodDescription, FormulatedOilsMethod::RANK,
         L"FormulatedOils", LoadKincoreString(608), 609, true, [=] { return FormulatedOilsMethod::create(params()); }},
        {"PetroleumWaxesMethod", PetroleumWaxesMethod::methodDescription, PetroleumWaxesMethod::RANK,
         L"PetroleumWaxes", LoadKincoreString(612), 613, true, [=] { return PetroleumWaxesMethod::create(params()); }},
        {"ResidualFuelsMethod", ResidualFuelsMethod::methodDescription, ResidualFuelsMethod::RANK, L"ResidualFuels",
         LoadKincoreString(614), 615, true, [=] { return ResidualFuelsMethod::create(params()); }},
        {"GasOilsMethod", GasOilsMethod::methodDescription, GasOilsMethod::RANK, L"GasOils", LoadKincoreString(616),
         617, true, [=] { return GasOilsMethod::create(params()); }},
        {"AdditivesMethod", AdditivesMethod::methodDescription, AdditivesMethod::RANK, L"Additives",
         LoadKincoreString(618), 619, true, [=] { return AdditivesMethod::create(params()); }},
        {"UserKV1Method", UserKV1Method::methodDescription, UserKV1Method::RANK, L"UserKV1", user(L"1"), 621, true,
         [=] { return UserKV1Method::create(params()); }},
        {"UserKV2Method", UserKV2Method::methodDescription, UserKV2Method::RANK, L"UserKV2", user(L"2"), 621, true,
         [=] { return UserKV2Method::create(params()); }},
        {"UserKV3Method", UserKV3Method::methodDescription, UserKV3Method::RANK, L"UserKV3", user(L"3"), 621, true,
         [=] { return UserKV3Method::create(params()); }},
        {"UserKV4Method", UserKV4Method::methodDescription, UserKV4Method::RANK, L"UserKV4", user(L"4"), 621, true,
         [=] { return UserKV4Method::create(params()); }},
        {"UserKV5Method", UserKV5Method::methodDescription, UserKV5Method::RANK, L"UserKV5", user(L"5"), 621, true,
         [=] { return UserKV5Method::create(params()); }},
        {"JetFuelsMethod", JetFuelsMethod::methodDescription, JetFuelsMethod::RANK, L"JetFuels",
         LoadKincoreString(610), 611, true, [=] { return JetFuelsMethod::create(params()); }},
    };
}

TEST(KVTestMethodTest, EveryMethodClassHasItsIdentity) {
    // Two texts are compared with literals, which ties the loader to known content. The checks
    // below load both sides from the resource and would not notice if it returned the wrong text
    // for both.
    EXPECT_EQ(LoadKincoreString(620), L"User KV ");
    EXPECT_EQ(LoadKincoreString(602), L"Verify Known KV");
    std::uint16_t expectedRank = 0;
    for (const MethodRow& row : methodTable()) {
        SCOPED_TRACE(row.className);
        const ORVANTA_CMN::ActionDescription description = row.description();
        EXPECT_EQ(description.name, row.internalName);
        EXPECT_EQ(description.displayName, row.displayName);
        EXPECT_EQ(description.description, LoadKincoreString(row.descriptionId));
        // If a text were missing, expected and actual value could both be empty and still compare
        // equal, hence this separate check.
        EXPECT_FALSE(description.description.empty());
        EXPECT_TRUE(description.extraText1.empty());
        EXPECT_TRUE(description.extraText2.empty());
        EXPECT_EQ(description.actionType, 3);
        EXPECT_EQ(description.number, row.rank);
        // Counting up with the rows proves that the ranks are consecutive and unique: NullMethod
        // has 0, BaseOilsMethod 2, UserKV3Method 11.
        EXPECT_EQ(row.rank, expectedRank++);
        // The identifier of the internal name is the rank (0 for the null method: not listed).
        EXPECT_EQ(MethodIDAssociations::getMethodID(description.name), row.rank);

        // The created object must carry the same description as the static function of its class,
        // before any renaming.
        const std::shared_ptr<ITestMethod> method = row.create();
        EXPECT_EQ(method->description(), description);
        EXPECT_EQ(method->isUserDefinable(), row.userDefinable);
    }
}

TEST(KVTestMethodTest, MethodIdentifiers) {
    // The lookup is exact, including upper and lower case: "checkstandard" gives 0, just like an
    // empty name. The null method gives 0 as well, so 0 stands for no listed method.
    const struct {
        std::wstring name;
        std::uint16_t id;
    } ids[] = {{L"CheckStandard", 1}, {L"JetFuels", 14}, {L"UserKV3", 11}, {L"Null Action", 0}, {L"checkstandard", 0},
               {L"", 0}};
    for (const auto& c : ids)
        EXPECT_EQ(MethodIDAssociations::getMethodID(c.name), c.id) << c.name;

    // The way back: identifiers 1 to 14 have names, and 0 or anything above 14 gives an empty text
    // rather than an error.
    const struct {
        std::uint16_t id;
        std::wstring name;
    } names[] = {{0, L""}, {1, L"CheckStandard"}, {14, L"JetFuels"}, {15, L""}, {0xFFFF, L""}};
    for (const auto& c : names)
        EXPECT_EQ(MethodIDAssociations::getMethodName(c.id), c.name) << c.id;
    // One less than the fifteen rows of the method table, because the null method is not listed.
    EXPECT_EQ(MethodIDAssociations::getNumberOfMethods(), 14u);
}

TEST(KVTestMethodTest, RenamingChangesOnlyTheTextsOfUserMethods) {
    auto method = UserKV3Method::create(std::make_shared<MethodParameters>());
    // Renaming is reached through an interface of its own. The cast to a reference would throw and
    // fail the test if the method did not offer it.
    auto& recipient = dynamic_cast<IMethodUserInfoRecipient&>(*method);
    const ORVANTA_CMN::ActionDescription original = UserKV3Method::methodDescription();

    // An empty description leaves the present one in place, so only the displayed name changes.
    // Name, number and action type identify the method and must survive any renaming.
    recipient.addMethodUserInfo(L"Crude A", L"");
    EXPECT_EQ(method->description().displayName, L"Crude A");
    EXPECT_EQ(method->description().description, original.description);
    EXPECT_EQ(method->description().name, L"UserKV3");
    EXPECT_EQ(method->description().number, 11);
    EXPECT_EQ(method->description().actionType, 3);

    recipient.addMethodUserInfo(L"Crude B", L"Crude oils");
    EXPECT_EQ(method->description().displayName, L"Crude B");
    EXPECT_EQ(method->description().description, L"Crude oils");

    // An empty name takes back the renaming as a whole: both texts return to the built-in ones and
    // the description passed along is not used.
    recipient.addMethodUserInfo(L"", L"ignored without a name");
    EXPECT_EQ(method->description(), original);

    for (const std::shared_ptr<ITestMethod>& fixed :
         {CheckStandardMethod::create(std::make_shared<MethodParameters>()), NullMethod::create()}) {
        // These methods are not user definable. They accept the call without an error, but their
        // description must be the same afterwards.
        const ORVANTA_CMN::ActionDescription before = fixed->description();
        dynamic_cast<IMethodUserInfoRecipient&>(*fixed).addMethodUserInfo(L"Mine", L"My method");
        EXPECT_EQ(fixed->description(), before);
    }
}

TEST(KVTestMethodTest, CopiesShareParametersButNotNames) {
    BaseOilsMethod first(std::make_shared<MethodParameters>());
    // The copy refers to the same parameter object as the first method, while its description is
    // its own.
    BaseOilsMethod copy(first);

    // Set through the copy and read through the first method: the shared Temperature goes from 40
    // to 100.
    copy.setParameterValue(L"Temperature", L"100");
    EXPECT_EQ(first.getConfigParameter(L"Temperature", 0)->toString(L""), L"100.00");
    copy.setParameterValue(L"No Such Parameter", L"1"); // changes nothing

    copy.addMethodUserInfo(L"Heavy base oils", L"");
    EXPECT_EQ(copy.description().displayName, L"Heavy base oils");
    EXPECT_EQ(first.description().displayName, LoadKincoreString(604));

    // Starts without any parameters, so what it has afterwards can only come from the assignment.
    BaseOilsMethod assigned(nullptr);
    assigned = copy;
    EXPECT_EQ(assigned.description().displayName, L"Heavy base oils");
    // Compares pointers, not values: after copy and assignment the three methods still lead to one
    // and the same parameter.
    EXPECT_EQ(assigned.getConfigParameter(L"Temperature", 0), first.getConfigParameter(L"Temperature", 0));
}

TEST(KVTestMethodTest, ClassificationsAreAddedOnce) {
    BaseOilsMethod method(std::make_shared<MethodParameters>());
    // "Preheat" is already in the list, so only "Method Parameters" is added, behind the existing
    // entries, whose order stays as it was.
    std::vector<std::wstring> classifications{L"Earlier", L"Preheat"};
    method.classifications(classifications);
    EXPECT_EQ(classifications, (std::vector<std::wstring>{L"Earlier", L"Preheat", L"Method Parameters"}));

    std::vector<ORVANTA_CMN::ItemDescription> items;
    // An empty classification selects the parameters of both classifications, hence two items.
    method.configParameters(items, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    EXPECT_EQ(items.size(), 2u);
}

TEST(KVTestMethodTest, NullMethodHasNoParameters) {
    NullMethod method;
    std::vector<std::wstring> classifications;
    method.classifications(classifications);
    EXPECT_TRUE(classifications.empty());
    std::vector<ORVANTA_CMN::ItemDescription> items;
    method.configParameters(items, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    EXPECT_TRUE(items.empty());
    // Without a parameter source the answer is a null pointer, so callers have to test it before
    // use.
    EXPECT_EQ(method.getConfigParameter(L"Temperature", 0), nullptr);
    // Has no expectation of its own: the test passes if the call simply returns.
    method.setParameterValue(L"Temperature", L"1");
}

// Counts the drop-criteria evaluator could not finish with are refused where a text sets them.
TEST(KVTestMethodTest, DeterminationCountsFromATextAreRangeChecked) {
    BaseOilsMethod method(std::make_shared<CountParameters>());
    // The cases run in order on one method, so a kept value builds on the cases before it. The
    // maximum starts at 3, refuses 0, takes 20, then refuses 22 and stays at 20. The required
    // count starts at 2, refuses 0, takes 4, then refuses 10 and stays at 4.
    const struct {
        const wchar_t* key;
        const wchar_t* text;
        const wchar_t* kept;
    } cases[] = {
        {L"Max Determinations", L"0", L"3"},       {L"Max Determinations", L"20", L"20"},
        {L"Max Determinations", L"22", L"20"},     {L"Required Determinations", L"0", L"2"},
        {L"Required Determinations", L"4", L"4"},  {L"Required Determinations", L"10", L"4"},
    };
    for (const auto& c : cases) {
        method.setParameterValue(c.key, c.text);
        EXPECT_EQ(method.getConfigParameter(c.key, 0)->toString(L""), c.kept) << c.text;
    }
}

TEST(KVTestMethodTest, ChildIsTheParameterSource) {
    auto parameters = std::make_shared<MethodParameters>();
    BaseOilsMethod method(parameters);
    // The requested name plays no part; the child is the parameter object itself. The cast to
    // IChild is needed because MethodParameters has two bases, and the address of its IChild part
    // can differ from that of the whole object.
    EXPECT_EQ(&method.retrieveChild(L"any name"), static_cast<ORVANTA_CMN::IChild*>(parameters.get()));

    // A source that is no IChild ends in std::bad_cast, and so does a method with no source at
    // all, as the null method below shows.
    BaseOilsMethod plain(std::make_shared<PlainParameters>());
    EXPECT_THROW(plain.retrieveChild(L""), std::bad_cast);
    NullMethod none;
    EXPECT_THROW(none.retrieveChild(L""), std::bad_cast);
}

TEST(KVTestMethodTest, PlainMethodHasTheBaseDescriptionBuiltIn) {
    // The fields get values that differ from those of the base description, so the reset further
    // down shows in them: the action type goes from 3 to 1 and the number from 42 to 0.
    ORVANTA_CMN::ActionDescription own;
    own.name = L"Custom";
    own.displayName = L"Custom method";
    own.actionType = 3;
    own.number = 42;
    KVTestMethod method(own, nullptr, true);
    EXPECT_EQ(method.description(), own);
    // Renaming back to the built-in description gives the base's empty one.
    method.addMethodUserInfo(L"", L"");
    EXPECT_EQ(method.description().name, L"");
    EXPECT_EQ(method.description().actionType, 1);
    EXPECT_EQ(method.description().number, 0);
}

} // namespace
