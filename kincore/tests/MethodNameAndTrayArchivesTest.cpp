/*
 * Exercises the archives that keep users' method names and sample tray set-ups, mostly against a
 * database recreated for each test. Data goes in through storeData, and the tests then either read
 * the raw state text, to pin the stored format, or load it back through retrieveData. For trays,
 * the filter carries the instrument and the action factory that loading needs to turn each stored
 * line into an action again. Fake actions and proxies stand in for the instruments' own, so that
 * names, identifiers and parameters can be chosen freely. Further tests cover separators inside
 * texts, number formats, languages, deletion and refused input.
 */
#include "kincore/InterimMethodNameArchive.h"
#include "kincore/InterimSampleTrayArchive.h"
#include "kincore/InterimSampleTrayNameArchive.h"
#include "kincore/MockMethodNameArchive.h"

#include "KVTestDoubles.h"

#include "appcore/database/IStateStorage.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/ConfigParameterMap.h"
#include "framework/ErrorInfo.h"
#include "framework/TestParameters.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/DCModeDataItem.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/IKVTestMethodProxy.h"
#include "kincore/ITestMethod.h"
#include "kincore/KVTestActionFactory.h"
#include "kincore/MethodNameData.h"
#include "kincore/PreheatTypeDataItem.h"
#include "kincore/SampleTrayArchiveData.h"
#include "kincore/SampleTrayDataArchiveFilter.h"
#include "kincore/SampleTrayNameArchiveData.h"
#include "kincore/TargetBulbDataItem.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/UserLocaleScope.h"
#include "utilities/HVXException.h"
#include "framework/BoolDataItem.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using namespace KV_COMMON;
using namespace kvtest;
using archivetest::TestHome;

// Reads the raw stored text past the archive classes. A missing record surfaces as an
// HVXArchiveException, which stateExists relies on.
std::wstring stateText(const std::wstring& name, const std::wstring& type) {
    std::wstring text;
    APPCORE::GetStateStorage()->retrieveState(name, type, text);
    return text;
}

// Only the not-found error counts as absence. Other archive errors are thrown on, so a failing
// database cannot pass for a deleted record.
bool stateExists(const std::wstring& name, const std::wstring& type) {
    try {
        stateText(name, type);
        return true;
    } catch (const HVXCMN::HVXArchiveException& e) {
        if (!APPCORE::isStateNotFound(e))
            throw;
        return false;
    }
}

// Fetches with a plain base filter, which selects no particular method. The reference cast throws
// std::bad_cast if a record has another type, and the records are copied so that they outlive the
// list.
std::vector<MethodNameData> methodNames(const ORVANTA_CMN::IArchive& archive) {
    ORVANTA_CMN::ArchiveDataList data;
    archive.retrieveData(data, ORVANTA_CMN::ArchiveFilterBase());
    std::vector<MethodNameData> names;
    for (const auto& record : data)
        names.push_back(dynamic_cast<const MethodNameData&>(*record));
    return names;
}

// Each expected triple holds name, description and internal name, in that order. The size
// assertion keeps the loop within both vectors, but it leaves only this helper; the calling test
// goes on.
void expectNames(const std::vector<MethodNameData>& names,
                 const std::vector<std::array<std::wstring, 3>>& expected) {
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].name(), expected[i][0]);
        EXPECT_EQ(names[i].description(), expected[i][1]);
        EXPECT_EQ(names[i].internalName(), expected[i][2]);
    }
}

class MethodNameArchiveTest : public ::testing::Test {
protected:
    // A fresh database for each test keeps records of an earlier one out of the counts below.
    void SetUp() override { TestHome::instance().recreateDatabase(); }
    InterimMethodNameArchive m_archive;
};

TEST_F(MethodNameArchiveTest, StoresOneRecordPerMethodAndReadsThemBack) {
    EXPECT_TRUE(methodNames(m_archive).empty());

    m_archive.storeData(MethodNameData(L"Crude A", L"Crude oils", L"UserKV1"));
    // The internal name forms the key and is not repeated in the text, which is the name, a tab
    // and the description.
    EXPECT_EQ(stateText(L"UserKV1.KVMethodName", L"KVMethodName"), L"Crude A\tCrude oils");
    m_archive.storeData(MethodNameData(L"Fuel B", L"", L"UserKV2"));
    m_archive.storeData(MethodNameData(L"Crude C", L"Heavy crude", L"UserKV1")); // replaces
    // Texts holding the separators come back unchanged.
    m_archive.storeData(MethodNameData(L"Tab\there", L"Two\tparts\nand [more]", L"UserKV3"));

    // Sorting by internal name frees the comparison from the order in which the archive returns
    // its records.
    std::vector<MethodNameData> names = methodNames(m_archive);
    std::sort(names.begin(), names.end(),
              [](auto& a, auto& b) { return a.internalName() < b.internalName(); });
    expectNames(names, {{L"Crude C", L"Heavy crude", L"UserKV1"},
                        {L"Fuel B", L"", L"UserKV2"},
                        {L"Tab\there", L"Two\tparts\nand [more]", L"UserKV3"}});

    m_archive.deleteData(L"UserKV1");
    // Deleting a record that is already gone must pass without an exception.
    m_archive.deleteData(L"UserKV1");
    EXPECT_FALSE(stateExists(L"UserKV1.KVMethodName", L"KVMethodName"));
    EXPECT_EQ(methodNames(m_archive).size(), 2u);
    // The archive accepts only method name records; anything else fails in a cast before it can be
    // stored.
    EXPECT_THROW(m_archive.storeData(ORVANTA_CMN::ArchiveDataBase()), std::bad_cast);
}

TEST_F(MethodNameArchiveTest, RegistryVariantKeepsOneSubkeyPerMethod) {
    MockMethodNameArchive registry;
    EXPECT_TRUE(methodNames(registry).empty()); // no key yet: nothing, quietly
    // Unlike the database archive, this variant throws when asked to delete an entry that does not
    // exist.
    EXPECT_THROW(registry.deleteData(L"UserKV1"), HVXCMN::HVXException);

    registry.storeData(MethodNameData(L"Crude A", L"Crude oils", L"UserKV1"));
    registry.storeData(MethodNameData(L"Fuel B", L"", L"UserKV2"));
    std::wstring stored;
    // Reads the registry directly, to pin the place as well as the value: one subkey named after
    // the method's internal name, with the method name under "Name".
    ASSERT_EQ(platform::registry::readString(
                  platform::registry::kLocalMachine,
                  L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\UserMethodNames\\UserKV1", L"Name", &stored),
              platform::registry::kSuccess);
    EXPECT_EQ(stored, L"Crude A");
    expectNames(methodNames(registry),
                {{L"Crude A", L"Crude oils", L"UserKV1"}, {L"Fuel B", L"", L"UserKV2"}});

    registry.deleteData(L"UserKV1");
    expectNames(methodNames(registry), {{L"Fuel B", L"", L"UserKV2"}});
    registry.deleteData(L"UserKV2");
    EXPECT_TRUE(methodNames(registry).empty());
}

// An action with the parameters A = 1 and B = x.
class PlainAction : public ORVANTA_CMN::IAction, public ORVANTA_CMN::TestParameters {
public:
    // The number is limited to 0 to 9 and the text to 20 characters. The keys A and B later appear
    // in brackets in the stored line.
    PlainAction() {
        ORVANTA_CMN::AddUINT8(GetDataMap(), 1, 1, L"A", L"", L"A", L"Test", L"Test", L"%d",
                              ORVANTA_CMN::UserAccessLevel0, {L"0", L"9"}, ORVANTA_CMN::UITypeRange);
        ORVANTA_CMN::AddWString(GetDataMap(), L"x", 2, L"B", L"", L"B", L"Test", L"Test", 20, L"",
                                ORVANTA_CMN::UserAccessLevel3);
    }
    void abort() override {}
    const ORVANTA_CMN::ActionDescription& description() const override { return m_description; }
    bool disabled() const override { return false; }
    std::shared_ptr<ORVANTA_CMN::ErrorInfo> error() const override { return nullptr; }
    std::wstring getContext() const override { return {}; }
    std::wstring getID() const override { return m_id; }
    bool mustConfigure() const override { return false; }
    void refresh() override {}
    bool rerunAfterSignalPause() const override { return false; }
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring&) override {}
    void setContext(const std::wstring&) override {}
    void setID(const std::wstring& id) override { m_id = id; }
    bool signalPause() override { return false; }
    ORVANTA_CMN::ActionStatus status() const override { return ORVANTA_CMN::ActionNotStarted; }

private:
    void SetDefaults() override {}
    // Together with the identifier below, this gives the start of a stored line: "BaseOils,3".
    ORVANTA_CMN::ActionDescription m_description = BaseOilsMethod::methodDescription();
    std::wstring m_id = L"3";
};

// A test action that presents itself as the method it runs, as the instruments' test actions do, and
// has a free-text "Sample ID" that a tray set-up saves.
class MethodAction : public FakeKVTestAction {
public:
    // The base class gets an empty method pointer, because description() answers from m_method
    // instead.
    MethodAction(FakeInstrument& instrument, std::uint8_t tube, ORVANTA_CMN::ActionDescription method,
                 const std::wstring& parameters)
        : FakeKVTestAction(instrument, tube, nullptr, TestScript(), parameters), m_method(std::move(method)) {
        // The Add functions fill a map, so a local one serves as a workbench; each finished item
        // is then entered in the action's own data map under its key.
        ORVANTA_CMN::ConfigParameterMap map;
        ORVANTA_CMN::AddWString(map, L"", 90, L"Sample ID", L"", L"Sample ID", L"Sample", L"Sample", 80, L"",
                                ORVANTA_CMN::UserAccessLevel0);
        AddParameterToDataMap(L"Sample ID", map.at(L"Sample ID"));
        // Items a set-up stores by name.
        ORVANTA_CMN::AddBool(map, false, 91, L"Use TE Coolers", L"", L"Use TE Coolers", L"Sample", L"Sample",
                             ORVANTA_CMN::UserAccessLevel0);
        AddDCMode(map, DCModeAlwaysMaximum, 92, L"Drop Criteria Mode", L"", L"Drop Criteria Mode", L"Sample",
                  L"Sample", ORVANTA_CMN::UserAccessLevel0);
        AddPreheatType(map, NoPreheat, 93, L"Preheat Type", L"", L"Preheat Type", L"Sample", L"Sample",
                       ORVANTA_CMN::UserAccessLevel0, {});
        AddTargetBulb(map, NoBulb, 94, L"Target Bulb", L"", L"Target Bulb", L"Sample", L"Sample",
                      ORVANTA_CMN::UserAccessLevel0);
        for (const wchar_t* key : {L"Use TE Coolers", L"Drop Criteria Mode", L"Preheat Type", L"Target Bulb"})
            AddParameterToDataMap(key, map.at(key));
        // Comes last because the items must be in the data map before the saved parameter text can
        // be applied to them.
        InitializeParameters(parameters);
    }
    const ORVANTA_CMN::ActionDescription& description() const override { return m_method; }

private:
    ORVANTA_CMN::ActionDescription m_method;
};

class MethodActionProxy : public IKVTestActionProxy {
public:
    ORVANTA_CMN::ActionDescription actionDescription() const override {
        return FakeKVTestAction::fakeDescription();
    }
    // Passes on the description of the chosen method, so the action reports the method's name and
    // a saved line can be matched to it again. The archive argument is not used, and an instrument
    // other than FakeInstrument ends in std::bad_cast.
    std::shared_ptr<ORVANTA_CMN::IAction> create(IKinematicInstrument& instrument,
                                                 std::shared_ptr<ITestMethod> method,
                                                 std::shared_ptr<ORVANTA_CMN::IArchive>, std::uint8_t tube,
                                                 const std::wstring& parameters) const override {
        return std::make_shared<MethodAction>(dynamic_cast<FakeInstrument&>(instrument), tube,
                                              method->description(), parameters);
    }
};

// Describes a method without implementing it. Its action description is the same as that of
// MethodActionProxy, which ties the method to that action.
class MethodProxy : public IKVTestMethodProxy {
public:
    explicit MethodProxy(ORVANTA_CMN::ActionDescription method) : m_method(std::move(method)) {}
    ORVANTA_CMN::ActionDescription actionDescription() const override {
        return FakeKVTestAction::fakeDescription();
    }
    ORVANTA_CMN::ActionDescription methodDescription() const override { return m_method; }

private:
    ORVANTA_CMN::ActionDescription m_method;
};

class TrayArchiveTest : public ::testing::Test {
protected:
    // The action and both methods are registered before any test creates or loads an action. The
    // instrument's method items are needed too: a method missing from them loads as an empty
    // action.
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_factory.registerAction(m_actionProxy);
        m_factory.registerMethod(m_baseOils);
        m_factory.registerMethod(m_diesel);
        m_instrument.methodItems = {
            ORVANTA_CMN::ItemDescription(L"Method", L"", L"Methods", L"BaseOils", L"Base Oils"),
            ORVANTA_CMN::ItemDescription(L"Method", L"", L"Methods", L"DieselFuels", L"Diesel Fuels"),
        };
        // The filter holds plain pointers to two fixture members and owns neither. Tray name and
        // tube ID begin the storage key, as in "Morning:T7:TLX62".
        m_filter.instrument = &m_instrument;
        m_filter.actionFactory = &m_factory;
        m_filter.tubeID = L"T7";
        m_filter.trayName = L"Morning";
        m_filter.tubeIndex = 1;
    }

    // Builds an action as a user would have set it up: created by the factory for tube index 1
    // with no saved parameters, then given its identifier and Sample ID.
    std::shared_ptr<ORVANTA_CMN::IAction> action(const ORVANTA_CMN::ActionDescription& method,
                                                 const std::wstring& id, const std::wstring& sampleId) {
        auto created = m_factory.createAction(method, m_instrument, 1, L"", nullptr);
        created->setID(id);
        std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(created)
            ->getConfigParameter(L"Sample ID", 0)
            ->setValue(sampleId, false);
        return created;
    }

    // Returns an empty pointer when nothing is stored under the filter. More than one record is
    // reported as a failure, but the first is still returned.
    std::shared_ptr<SampleTrayArchiveData> load(const SampleTrayDataArchiveFilter& filter) {
        ORVANTA_CMN::ArchiveDataList data;
        m_trays.retrieveData(data, filter);
        if (data.empty())
            return nullptr;
        EXPECT_EQ(data.size(), 1u);
        return std::dynamic_pointer_cast<SampleTrayArchiveData>(data.front());
    }

    // The filter copy still names the tray "Morning", yet set-ups of other names are found as
    // well, so only the tube ID is varied here. All names arrive in a single record; no record
    // means no names.
    std::vector<std::wstring> setUpNames(const std::wstring& tube) {
        SampleTrayDataArchiveFilter filter = m_filter;
        filter.tubeID = tube;
        ORVANTA_CMN::ArchiveDataList data;
        m_names.retrieveData(data, filter);
        if (data.empty())
            return {};
        EXPECT_EQ(data.size(), 1u);
        return dynamic_cast<const SampleTrayNameArchiveData&>(*data.front()).names;
    }

    // Order matters here: members are destroyed in reverse, so the instrument and the proxies
    // outlive the factory and the filter that refer to them.
    FakeInstrument m_instrument;
    MethodActionProxy m_actionProxy;
    MethodProxy m_baseOils{BaseOilsMethod::methodDescription()};
    MethodProxy m_diesel{DieselFuelsMethod::methodDescription()};
    // The supplied function returns an empty archive pointer, so the tray tests run without stored
    // method names.
    KVTestActionFactory m_factory{[] { return std::shared_ptr<ORVANTA_CMN::IArchive>(); }};
    SampleTrayDataArchiveFilter m_filter;
    InterimSampleTrayArchive m_trays;
    InterimSampleTrayNameArchive m_names;
};

TEST_F(TrayArchiveTest, ALineIsTheMethodTheIdentifierAndTheParameters) {
    SampleTrayArchiveData setUp(m_filter);
    // The null entry leaves no trace in the text: two actions go in and a single line comes out.
    // That line is a vertical tab, the method name, a comma, the identifier, another vertical tab,
    // each parameter as [key]value, and a line feed.
    setUp.actions = {std::make_shared<PlainAction>(), nullptr};
    m_trays.storeData(setUp);
    EXPECT_EQ(stateText(L"Morning:T7:TLX62.SampleTrayData", L"SampleTrayData"), L"\vBaseOils,3\v[A]1[B]x\n");
}

TEST_F(TrayArchiveTest, NumbersAreStoredInTheClassicFormUnderAnySettings) {
    class ActionWithNumber : public PlainAction {
    public:
        ActionWithNumber() {
            ORVANTA_CMN::AddDouble(GetDataMap(), 12.5, 3, L"C", L"", L"C", L"Test", L"Test", L"%.2f",
                                   ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeRange);
        }
    };
    // Stays in force to the end of the test, so the set-up is also stored under the decimal comma.
    const platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    const auto action = std::make_shared<ActionWithNumber>();
    // Shown to this user with a decimal comma, stored with a full stop.
    ASSERT_EQ(action->getConfigParameter(L"C", 0)->toString(L""), L"12,50");
    SampleTrayArchiveData setUp(m_filter);
    setUp.actions = {action};
    m_trays.storeData(setUp);
    // The item's "%.2f" format still applies, so 12.5 is stored as 12.50 and not as 12.5 or 12,50.
    EXPECT_EQ(stateText(L"Morning:T7:TLX62.SampleTrayData", L"SampleTrayData"), L"\vBaseOils,3\v[A]1[B]x[C]12.50\n");
}

TEST_F(TrayArchiveTest, SavedSetUpLoadsTheSameActionsInOrder) {
    SampleTrayArchiveData setUp(m_filter);
    // The second action puts every separator of the format into its identifier and Sample ID:
    // brackets, vertical tab, comma and line feed.
    setUp.actions = {
        action(DieselFuelsMethod::methodDescription(), L"7", L"plain comment"),
        action(BaseOilsMethod::methodDescription(), L"Oil [2]\v,\n", L"[x] one\ntwo\vthree\tfour")};
    m_trays.storeData(setUp);

    const std::wstring text = stateText(L"Morning:T7:TLX62.SampleTrayData", L"SampleTrayData");
    // Two actions must give exactly two line feeds. The second action's texts hold two more, one
    // in the identifier and one in the Sample ID, so storing them as they are would give 4.
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 2);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the given prefix.
    EXPECT_EQ(text.rfind(L"\vDieselFuels,7\v[", 0), 0u);
    EXPECT_NE(text.find(L"[Sample ID]plain comment"), std::wstring::npos);

    const auto loaded = load(m_filter);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->actions.size(), 2u);
    const std::vector<std::array<std::wstring, 3>> expected{
        {L"DieselFuels", L"7", L"plain comment"},
        {L"BaseOils", L"Oil [2]\v,\n", L"[x] one\ntwo\vthree\tfour"}};
    // The order must survive as well as the content, so the actions are compared by position.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& loadedAction = loaded->actions[i];
        ASSERT_TRUE(loadedAction);
        EXPECT_EQ(loadedAction->description().name, expected[i][0]);
        EXPECT_EQ(loadedAction->getID(), expected[i][1]);
        EXPECT_EQ(std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(loadedAction)
                      ->getConfigParameter(L"Sample ID", 0)
                      ->toString(L""),
                  expected[i][2]);
    }
    EXPECT_EQ(loaded->identity().trayName, L"Morning");
}

// The four settings that a set-up stores by name, as plain values. The defaulted comparison covers
// all four members.
struct NamedValues {
    bool coolers;
    std::uint16_t mode, preheat, bulb;
    bool operator==(const NamedValues&) const = default;
};

// Reads the numbers and not the displayed texts, so the result does not depend on the current
// language. It expects an action with all four items, as MethodAction has.
NamedValues namedValues(const ORVANTA_CMN::IAction& action) {
    const auto& configurable = dynamic_cast<const ORVANTA_CMN::IConfigurable&>(action);
    const auto number = [&](const wchar_t* key) {
        return std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(configurable.getConfigParameter(key, 0))
            ->getValue();
    };
    return {std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(configurable.getConfigParameter(L"Use TE Coolers", 0))
                ->getValue(),
            number(L"Drop Criteria Mode"), number(L"Preheat Type"), number(L"Target Bulb")};
}

// Every value differs from the items' defaults.
constexpr NamedValues kNamedValues{true, DCModeSuccessiveOnly, SerializePreheat, Bulb2};

// Writes the values that namedValues reads back, under the same four keys. Since they differ from
// the defaults, a value lost on the way cannot go unnoticed.
void setNamedValues(ORVANTA_CMN::IAction& action) {
    auto& configurable = dynamic_cast<ORVANTA_CMN::IConfigurable&>(action);
    std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(configurable.getConfigParameter(L"Use TE Coolers", 0))
        ->setDataValue(kNamedValues.coolers);
    const std::pair<const wchar_t*, std::uint16_t> numbers[] = {{L"Drop Criteria Mode", kNamedValues.mode},
                                                                {L"Preheat Type", kNamedValues.preheat},
                                                                {L"Target Bulb", kNamedValues.bulb}};
    for (const auto& [key, value] : numbers)
        std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(configurable.getConfigParameter(key, 0))
            ->setDataValue(value);
}

// Sets the language for one scope, and the destructor clears it even when an assertion leaves the
// test early. It does not restore a previous override, so scopes must not be nested: the inner one
// would end the outer one too.
class LanguageOverride {
public:
    explicit LanguageOverride(const char* language) { platform::resources::setLanguageOverride(language); }
    // A copy would clear the override when it was destroyed, while the original was still in use.
    LanguageOverride(const LanguageOverride&) = delete;
    LanguageOverride& operator=(const LanguageOverride&) = delete;
    ~LanguageOverride() { platform::resources::setLanguageOverride(""); }
};

TEST_F(TrayArchiveTest, NamedValuesLoadUnderEveryLanguage) {
    const std::vector<std::string> languages = platform::resources::supportedLanguages();
    std::wstring storedUnderEnglish;
    // Tries every pairing of saving and loading language. The inner block ends the saving override
    // before the loading overrides begin.
    for (const std::string& saved : languages) {
        {
            const LanguageOverride language(saved.c_str());
            // The qualifier is needed because the new variable already hides the member function
            // of the same name.
            const auto action = this->action(BaseOilsMethod::methodDescription(), L"1", L"s");
            setNamedValues(*action);
            SampleTrayArchiveData setUp(m_filter);
            setUp.actions = {action};
            m_trays.storeData(setUp);
        }
        // One stored form whatever the language it was saved under.
        const std::wstring stored = stateText(L"Morning:T7:TLX62.SampleTrayData", L"SampleTrayData");
        // The first pass provides the reference text, and every later language must produce the
        // same one.
        if (storedUnderEnglish.empty())
            storedUnderEnglish = stored;
        EXPECT_EQ(stored, storedUnderEnglish) << saved;
        for (const std::string& loaded : languages) {
            const LanguageOverride language(loaded.c_str());
            const auto setUp = load(m_filter);
            // The size is tested before the first element is touched, and the assertion guards the
            // dereference below.
            ASSERT_TRUE(setUp && setUp->actions.size() == 1 && setUp->actions[0]);
            EXPECT_EQ(namedValues(*setUp->actions[0]), kNamedValues) << "saved " << saved << ", loaded " << loaded;
        }
    }
}

// Set-ups saved before names were stored in one language hold the names of the language of the day.
TEST_F(TrayArchiveTest, SetUpsStoredWithRussianNamesLoadUnderEveryLanguage) {
    // The keys in brackets are in English and only the values are in Russian. They name the same
    // settings as kNamedValues, for instance "Колба 2" for Bulb2.
    const std::wstring line = L"\vBaseOils,1\v[Use TE Coolers]Истина[Drop Criteria Mode]Использовать только "
                              L"последовательные определения[Preheat Type]Последовательный предварительный "
                              L"нагрев[Target Bulb]Колба 2\n";
    // Writes straight to the state storage, because the archive itself would store the values in
    // its own single form.
    APPCORE::GetStateStorage()->storeState(L"Morning:T7:TLX62.SampleTrayData", L"SampleTrayData", line);
    for (const std::string& loaded : platform::resources::supportedLanguages()) {
        const LanguageOverride language(loaded.c_str());
        const auto setUp = load(m_filter);
        ASSERT_TRUE(setUp && setUp->actions.size() == 1 && setUp->actions[0]);
        EXPECT_EQ(namedValues(*setUp->actions[0]), kNamedValues) << loaded;
    }
}

TEST_F(TrayArchiveTest, AMethodNoLongerOfferedLoadsAsAnEmptyAction) {
    SampleTrayArchiveData setUp(m_filter);
    setUp.actions = {action(DieselFuelsMethod::methodDescription(), L"1", L"a"),
                     action(BaseOilsMethod::methodDescription(), L"2", L"b")};
    m_trays.storeData(setUp);
    // SetUp put BaseOils first in the list, so this leaves only DieselFuels on offer.
    m_instrument.methodItems.erase(m_instrument.methodItems.begin()); // the bath dropped BaseOils

    const auto loaded = load(m_filter);
    ASSERT_TRUE(loaded);
    // The unavailable method keeps its place as an empty pointer, so the other actions do not
    // shift. Code that walks the loaded actions must expect null entries.
    ASSERT_EQ(loaded->actions.size(), 2u);
    EXPECT_TRUE(loaded->actions[0]);  // DieselFuels
    EXPECT_FALSE(loaded->actions[1]); // BaseOils

    // Saving nothing keeps the older set-up.
    m_trays.storeData(SampleTrayArchiveData(m_filter));
    EXPECT_TRUE(load(m_filter));
}

TEST_F(TrayArchiveTest, NamesOfATubesSetUpsAndDeletion) {
    SampleTrayArchiveData setUp(m_filter);
    setUp.actions = {action(BaseOilsMethod::methodDescription(), L"1", L"")};
    m_trays.storeData(setUp);
    SampleTrayDataArchiveFilter evening = m_filter;
    // The name contains a colon, which also separates the parts of the key, so a name cannot be
    // recovered by cutting the key at its first colon.
    evening.trayName = L"Evening: late";
    m_trays.storeData(SampleTrayArchiveData(evening)); // no actions: not saved
    setUp = SampleTrayArchiveData(evening);
    setUp.actions = {action(BaseOilsMethod::methodDescription(), L"1", L"")};
    m_trays.storeData(setUp);
    SampleTrayDataArchiveFilter otherTube = m_filter;
    // T70 begins with T7, so a search by mere prefix would mix up the two tubes.
    otherTube.tubeID = L"T70";
    setUp = SampleTrayArchiveData(otherTube);
    setUp.actions = {action(BaseOilsMethod::methodDescription(), L"1", L"")};
    m_trays.storeData(setUp);

    std::vector<std::wstring> names = setUpNames(L"T7");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Evening: late", L"Morning"}));
    // Both tubes have a set-up named "Morning", and each lists only its own.
    EXPECT_EQ(setUpNames(L"T70"), std::vector<std::wstring>{L"Morning"});
    EXPECT_TRUE(setUpNames(L"T8").empty());

    // The name archive takes the key without its type suffix but removes the set-up record itself.
    // As with method names, a second deletion passes quietly.
    m_names.deleteData(L"Morning:T7:TLX62");
    EXPECT_FALSE(stateExists(L"Morning:T7:TLX62.SampleTrayData", L"SampleTrayData"));
    m_names.deleteData(L"Morning:T7:TLX62");
    EXPECT_FALSE(load(m_filter));
    EXPECT_EQ(setUpNames(L"T7"), std::vector<std::wstring>{L"Evening: late"});

    // The tray archive, by contrast, is given the complete record name with the ".SampleTrayData"
    // suffix.
    m_trays.deleteData(L"Evening: late:T7:TLX62.SampleTrayData");
    EXPECT_TRUE(setUpNames(L"T7").empty());
}

TEST_F(TrayArchiveTest, WrongTypesAndIncompleteFiltersAreRefused) {
    ORVANTA_CMN::ArchiveDataList data;
    // A filter or record of the wrong type fails in a cast, whereas a filter of the right type
    // without an instrument is rejected as an invalid argument.
    EXPECT_THROW(m_trays.retrieveData(data, ORVANTA_CMN::ArchiveFilterBase()), std::bad_cast);
    EXPECT_THROW(m_names.retrieveData(data, ORVANTA_CMN::ArchiveFilterBase()), std::bad_cast);
    EXPECT_THROW(m_trays.storeData(ORVANTA_CMN::ArchiveDataBase()), std::bad_cast);
    SampleTrayDataArchiveFilter noInstrument = m_filter;
    noInstrument.instrument = nullptr;
    EXPECT_THROW(m_trays.retrieveData(data, noInstrument), HVXCMN::HVXInvalidArgumentException);
    // None of the refused calls may leave partial results in the caller's list.
    EXPECT_TRUE(data.empty());
}

TEST_F(MethodNameArchiveTest, TheActionFactoryTakesTheUsersNamesFromThisArchive) {
    // The internal name must equal the method's own name, BaseOils, since that is how the factory
    // matches the user's texts to the method.
    m_archive.storeData(MethodNameData(L"Light oils", L"Below 10 cSt", L"BaseOils"));
    const MethodProxy baseOils{BaseOilsMethod::methodDescription()};
    KVTestActionFactory factory;
    factory.registerMethod(baseOils);
    std::vector<ORVANTA_CMN::ActionDescription> listed;
    // These flags are static and shared by the whole program. They are set just around the one
    // call and reset before the assertions, because a failed ASSERT returns at once and would
    // leave them set for later tests.
    ArchiveFactory::m_databaseExists = true;
    ArchiveFactory::m_useInterimArchive = true;
    factory.retrieveMethodDescriptions(listed, L"");
    ArchiveFactory::m_databaseExists = false;
    ArchiveFactory::m_useInterimArchive = false;
    ASSERT_EQ(listed.size(), 1u);
    // Only the display name and the description come from the user; the name stays as it was and
    // still identifies the method.
    EXPECT_EQ(listed[0].name, L"BaseOils");
    EXPECT_EQ(listed[0].displayName, L"Light oils");
    EXPECT_EQ(listed[0].description, L"Below 10 cSt");
}

} // namespace
