/*
 * Checks how KVTestActionFactory joins test methods to the actions that run them. A method proxy
 * pairs a method description with the description of an action type; createAction finds the method
 * by its internal name, follows that pairing to an action proxy and lets it build the action. The
 * same registrations feed a listing ordered by rank, in which an archive of user-given names may
 * replace the display texts. RetrieveRankedMethodDescriptions then narrows that listing to the
 * methods a bath offers.
 */
#include "kincore/KVTestActionFactory.h"

#include "KVTestDoubles.h"

#include "framework/IAction.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/CheckStandardMethod.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/IKVTestMethodProxy.h"
#include "kincore/MethodListOptions.h"
#include "kincore/MethodNameData.h"
#include "kincore/NullAction.h"
#include "kincore/NullMethod.h"
#include "kincore/RetrieveRankedMethodDescriptions.h"
#include "kincore/UserKV1Method.h"

#include <gtest/gtest.h>

namespace {

using namespace kvtest;
using namespace KV_COMMON;

// Registers a method class with the action type that runs it.
class MethodProxy : public IKVTestMethodProxy {
public:
    MethodProxy(ORVANTA_CMN::ActionDescription method, ORVANTA_CMN::ActionDescription action)
        : m_method(std::move(method)), m_action(std::move(action)) {}
    // This description is the link from method to action: the factory uses it to look up the
    // action proxy, so it has to name a registered action type.
    ORVANTA_CMN::ActionDescription actionDescription() const override { return m_action; }
    ORVANTA_CMN::ActionDescription methodDescription() const override { return m_method; }

private:
    ORVANTA_CMN::ActionDescription m_method;
    ORVANTA_CMN::ActionDescription m_action;
};

// Forwards to the static functions of NullAction, so the factory can build a real action that is
// easily told from the fake measuring one.
class NullActionProxy : public IKVTestActionProxy {
public:
    ORVANTA_CMN::ActionDescription actionDescription() const override { return NullAction::actionDescription(); }
    std::shared_ptr<ORVANTA_CMN::IAction> create(IKinematicInstrument& instrument, std::shared_ptr<ITestMethod> method,
                                                 std::shared_ptr<ORVANTA_CMN::IArchive> archive, std::uint8_t tube,
                                                 const std::wstring& parameters) const override {
        return NullAction::create(instrument, std::move(method), std::move(archive), tube, parameters);
    }
};

// The method-name archive: hands out the names users gave.
class MethodNames : public ORVANTA_CMN::IArchive {
public:
    explicit MethodNames(std::vector<MethodNameData> names) : m_names(std::move(names)) {}
    void deleteData(const std::wstring&) override {}
    std::wstring getType() const override { return L"MethodNameArchive"; }
    // Ignores the filter and appends every entry. Each is handed out as a new copy, so a caller
    // that changes one does not alter m_names.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data, const ORVANTA_CMN::ArchiveFilterBase&) const override {
        for (const MethodNameData& names : m_names)
            data.push_back(std::make_shared<MethodNameData>(names));
    }
    // Storing and deleting do nothing, since the factory is only expected to read names here.
    void storeData(const ORVANTA_CMN::ArchiveDataBase&) override {}

private:
    std::vector<MethodNameData> m_names;
};

// Reduces a listing to its internal names, so that one comparison covers content and order and
// prints both lists on a mismatch.
std::vector<std::wstring> namesOf(const std::vector<ORVANTA_CMN::ActionDescription>& descriptions) {
    std::vector<std::wstring> names;
    for (const auto& description : descriptions)
        names.push_back(description.name);
    return names;
}

class KVTestActionFactoryTest : public ::testing::Test {
protected:
    // The factory's own method-name archive follows the registry of the machine; keep it out.
    void SetUp() override { ArchiveFactory::m_databaseExists = false; }

    void registerAll(KVTestActionFactory& target) {
        target.registerAction(measure);
        target.registerAction(nullAction);
        // The list holds pointers because an initializer list cannot hold references; the proxies
        // themselves stay in the fixture.
        for (const MethodProxy* proxy : {&diesel, &check, &baseOils, &nullMethod})
            target.registerMethod(*proxy);
    }

    FakeInstrument instrument;
    // Must stay declared above measure, which is built from it; members are initialized in the
    // order of declaration.
    std::shared_ptr<FakeSampleArchive> archive = std::make_shared<FakeSampleArchive>();
    FakeActionProxy measure{archive};
    NullActionProxy nullAction;
    // Ranks 3, 1, 2 and 0, registered in that order.
    MethodProxy diesel{DieselFuelsMethod::methodDescription(), FakeKVTestAction::fakeDescription()};
    MethodProxy check{CheckStandardMethod::methodDescription(), FakeKVTestAction::fakeDescription()};
    MethodProxy baseOils{BaseOilsMethod::methodDescription(), FakeKVTestAction::fakeDescription()};
    MethodProxy nullMethod{NullMethod::methodDescription(), NullAction::actionDescription()};
};

TEST_F(KVTestActionFactoryTest, ListsMethodsByRankUnderTheirUserNames) {
    // The factory receives a function that supplies the name archive, not the archive itself. The
    // single entry gives a display name and a description to the method whose internal name is
    // BaseOils.
    KVTestActionFactory factory([] {
        return std::make_shared<MethodNames>(
            std::vector<MethodNameData>{MethodNameData(L"Light oils", L"Base oils below 10 cSt", L"BaseOils")});
    });
    registerAll(factory);

    ORVANTA_CMN::ActionDescription earlier;
    earlier.name = L"earlier entry";
    // A number above every rank used here. Were the whole vector sorted, this entry would move to
    // the end; it has to stay first, because the listing appends and orders only what it adds.
    earlier.number = 99;
    std::vector<ORVANTA_CMN::ActionDescription> listed{earlier};
    factory.retrieveMethodDescriptions(listed, L"selector is not used");

    EXPECT_EQ(namesOf(listed),
              (std::vector<std::wstring>{L"earlier entry", L"Null Action", L"CheckStandard", L"BaseOils", L"DieselFuels"}));
    // Index 3 is BaseOils: the earlier entry comes first, then ranks 0, 1 and 2. A user name
    // changes the display name and description, while the rank and action type stay.
    EXPECT_EQ(listed[3].displayName, L"Light oils");
    EXPECT_EQ(listed[3].description, L"Base oils below 10 cSt");
    EXPECT_EQ(listed[3].number, BaseOilsMethod::RANK);
    EXPECT_EQ(listed[3].actionType, 3);
    // No user name was given for this method, so its built-in description comes through unchanged.
    EXPECT_EQ(listed[4], DieselFuelsMethod::methodDescription());

    // Without a method-name archive the built-in names stay.
    KVTestActionFactory unnamed;
    registerAll(unnamed);
    std::vector<ORVANTA_CMN::ActionDescription> plain;
    unnamed.retrieveMethodDescriptions(plain, L"");
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[2], BaseOilsMethod::methodDescription());
}

TEST_F(KVTestActionFactoryTest, CreatesTheActionOfTheMethod) {
    KVTestActionFactory factory;
    registerAll(factory);

    // A renamed method is still found by its internal name.
    ORVANTA_CMN::ActionDescription renamed = BaseOilsMethod::methodDescription();
    renamed.displayName = L"Light oils";
    // The parameter text carries a key in brackets followed by its value, and the created action
    // must hold that value in the parameter of the same name.
    auto action = factory.createAction(renamed, instrument, 1, L"[Sample Comment]from the tray", nullptr);
    auto test = std::dynamic_pointer_cast<FakeKVTestAction>(action);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->getConfigParameter(L"Sample Comment", 0)->toString(L""), L"from the tray");

    auto empty = factory.createAction(NullMethod::methodDescription(), instrument, 0, L"", nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->description().name, L"Null Action");

    // This method was not registered. The answer is a null pointer, not an exception, so callers
    // have to check it.
    EXPECT_EQ(factory.createAction(UserKV1Method::methodDescription(), instrument, 0, L"", nullptr), nullptr);

    // A method whose action type was never registered gives nothing.
    KVTestActionFactory methodsOnly;
    methodsOnly.registerMethod(baseOils);
    EXPECT_EQ(methodsOnly.createAction(BaseOilsMethod::methodDescription(), instrument, 0, L"", nullptr), nullptr);
}

TEST_F(KVTestActionFactoryTest, FirstRegistrationWins) {
    KVTestActionFactory factory;
    // Registered second under the name of the fake measuring action.
    class Impostor : public NullActionProxy {
        ORVANTA_CMN::ActionDescription actionDescription() const override { return FakeKVTestAction::fakeDescription(); }
    } second;
    // The order of these two calls decides the outcome: both proxies report the same description,
    // and the one registered first must build the action.
    factory.registerAction(measure);
    factory.registerAction(second);
    factory.registerMethod(baseOils);
    auto action = factory.createAction(BaseOilsMethod::methodDescription(), instrument, 0, L"", nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<FakeKVTestAction>(action), nullptr);

    // The same rule for methods: this proxy repeats BaseOils but leads to the null action. It must
    // neither add a second line to the listing nor redirect the method to another action.
    MethodProxy other{BaseOilsMethod::methodDescription(), NullAction::actionDescription()};
    factory.registerMethod(other);
    std::vector<ORVANTA_CMN::ActionDescription> listed;
    factory.retrieveMethodDescriptions(listed, L"");
    EXPECT_EQ(listed.size(), 1u);
    action = factory.createAction(BaseOilsMethod::methodDescription(), instrument, 0, L"", nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<FakeKVTestAction>(action), nullptr);
}

TEST_F(KVTestActionFactoryTest, RankedMethodsOfABath) {
    KVTestActionFactory factory;
    registerAll(factory);
    // The bath offers, in its own order, its methods with the names it shows; one is unknown to the factory.
    instrument.methodItems = {
        ORVANTA_CMN::ItemDescription(L"Method", L"Diesel as configured", L"Methods", L"DieselFuels", L"Diesel B7"),
        ORVANTA_CMN::ItemDescription(L"Method", L"", L"Methods", L"UserKV1", L"Crude A"),
        ORVANTA_CMN::ItemDescription(L"Method", L"Check", L"Methods", L"CheckStandard", L"Verify"),
    };
    const RetrieveRankedMethodDescriptions ranked;

    ORVANTA_CMN::ActionDescription earlier;
    earlier.name = L"earlier entry";
    std::vector<ORVANTA_CMN::ActionDescription> listed{earlier};
    // The bath offers DieselFuels, UserKV1 and CheckStandard; the factory knows the null method,
    // CheckStandard, BaseOils and DieselFuels. The two known to both remain, in the factory's rank
    // order and not the bath's, and are appended after the earlier entry. The item's key is
    // matched with the internal name, and its label and description become the texts shown.
    ranked(listed, instrument, 1, factory, REMOVE_NULL_METHOD, L"");

    EXPECT_EQ(instrument.lastMethodClassification(), L"Method\tRemove Null Method");
    EXPECT_EQ(namesOf(listed), (std::vector<std::wstring>{L"earlier entry", L"CheckStandard", L"DieselFuels"}));
    EXPECT_EQ(listed[1].displayName, L"Verify");
    EXPECT_EQ(listed[1].number, CheckStandardMethod::RANK);
    EXPECT_EQ(listed[2].displayName, L"Diesel B7");
    EXPECT_EQ(listed[2].description, L"Diesel as configured");
    EXPECT_EQ(listed[2].number, DieselFuelsMethod::RANK);
    EXPECT_EQ(listed[2].actionType, 3);
    EXPECT_TRUE(listed[2].extraText1.empty());
    EXPECT_TRUE(listed[2].extraText2.empty());

    // Options are joined to the word Method by one tab. Empty options add no tab, and options that
    // already begin with a tab do not get a second one. The instrument's record of the last
    // request shows what was asked.
    const struct {
        std::wstring options;
        std::wstring classification;
    } cases[] = {
        {L"", L"Method"},
        {L"\tInclude Null Method", L"Method\tInclude Null Method"},
        {USER_DEFINABLE_METHODS + L"\t" + INCLUDE_NULL_METHOD, L"Method\tUser Definable Methods\tInclude Null Method"},
        {NON_USER_DEFINABLE_METHODS, L"Method\tNon User Definable Methods"},
    };
    for (const auto& c : cases) {
        std::vector<ORVANTA_CMN::ActionDescription> out;
        ranked(out, instrument, 0, factory, c.options, L"");
        EXPECT_EQ(instrument.lastMethodClassification(), c.classification);
    }

    // A bath without methods adds nothing, although the factory knows four, and the entry already
    // in the vector is kept.
    instrument.methodItems.clear();
    std::vector<ORVANTA_CMN::ActionDescription> none{earlier};
    ranked(none, instrument, 0, factory, L"", L"");
    EXPECT_EQ(none.size(), 1u);
}

} // namespace
