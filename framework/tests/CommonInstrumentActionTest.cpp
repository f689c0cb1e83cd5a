/*
 * Checks how actions run their command list and how settings travel between an instrument, an
 * action and its commands. The helpers build text parameters and commands that carry them. One
 * small configuration action writes edited copies of the instrument's settings, and one small
 * service action exposes the parameters its own commands hold. Runs here happen on the test's
 * thread, so status, log and errors can be read as soon as run returns.
 */
#include "framework/CommonInstrumentAction.h"

#include "ActionTestSupport.h"

#include "framework/CommonInstrConfigAction.h"
#include "framework/CommonInstrServiceAction.h"
#include "framework/ConfigParameterMap.h"

#include <gtest/gtest.h>

using namespace ORVANTA_CMN;
using namespace ORVANTA_CMN::actiontest;

namespace {

// Appends one text parameter to the list. A throwaway map builds it, and the list's shared pointer
// keeps it alive once that map is gone. The list's size before the append is passed as its number,
// so the first entry gets 0 and the second 1.
void addText(std::vector<std::shared_ptr<IConfigParameter>>& list, const std::wstring& key,
             const std::wstring& classification, UserAccessLevel level, const std::wstring& value) {
    ConfigParameterMap map;
    AddWString(map, value, std::uint32_t(list.size()), key + L" label", key + L" help", key, classification,
               classification + L" label", 0xFFFFFFFF, L"", level);
    list.push_back(map.at(key));
}

// A command that carries parameters of its own, as the firmware's configuration commands do.
class ConfigurableCommand : public CodeCommand, public IConfigurable {
public:
    ConfigurableCommand(std::wstring code, std::shared_ptr<ICommandClient> client)
        : CodeCommand(std::move(code), std::move(client)) {}

    // Adds no names, yet the service action still reports "Flush" and "Dry", which therefore come
    // from the parameters themselves.
    void classifications(std::vector<std::wstring>&) const override {}
    // Ignores the requested classification and access level and hands out every description, so
    // any filtering a caller sees is done by the action.
    void configParameters(std::vector<ItemDescription>& out, const std::wstring&, UserAccessLevel,
                          std::uint8_t) const override {
        for (const auto& parameter : m_parameters)
            out.push_back(parameter->itemDescription());
    }
    // Returns the stored object, not a copy, so a caller that sets a value changes what this
    // command holds. An unknown key gives null, and with duplicate keys the first one wins.
    std::shared_ptr<IConfigParameter> getConfigParameter(const std::wstring& key, std::uint8_t) const override {
        for (const auto& parameter : m_parameters) {
            if (parameter->itemDescription().key == key)
                return parameter;
        }
        return nullptr;
    }

    std::vector<std::shared_ptr<IConfigParameter>> m_parameters;
};

// Writes the "Temp" setting with one configurable command built from the edited copies.
class TempConfigAction : public CommonInstrConfigAction {
public:
    TempConfigAction(IInstrument& instrument) : CommonInstrConfigAction(ActionDescription{}, instrument) {}

    void refresh() override { Refresh(L"", 0); }

    // Makes a fresh command with default values, then lets SetCommandParameterData overwrite those
    // whose key the action also holds. "Temp" starts as 20.00 and takes the edited value, while
    // "Other" has no counterpart and keeps its default.
    std::shared_ptr<ConfigurableCommand> build() {
        auto command = std::make_shared<ConfigurableCommand>(L"C01", CommandClientFromThis());
        addText(command->m_parameters, L"Temp", L"Bath", UserAccessLevel0, L"20.00");
        addText(command->m_parameters, L"Other", L"Bath", UserAccessLevel0, L"unchanged");
        SetCommandParameterData(command);
        return command;
    }

    using CommonInstrConfigAction::WaitForOperationFinish;

protected:
    void CheckCommandResponseValidity(const std::wstring&, bool) override {}
    void LoadCommandVector() override {
        // Cleared first, so loading again replaces the command instead of queueing C01 twice.
        CommandVector().clear();
        CommandVector().push_back(build());
    }
};

// Holds two configurable commands and a plain one. The test inspects its parameters without
// running it.
class FlushService : public CommonInstrServiceAction {
public:
    FlushService(IInstrument& instrument) : CommonInstrServiceAction(ActionDescription{}, instrument) {
        // Called from this constructor's body because a call from the base constructor would not
        // reach this override. It must precede GetParameters, which needs the commands to exist.
        LoadCommandVector();
        GetParameters();
    }

    // The configurable commands in load order, flush at 0 and dry at 1, sharing ownership with the
    // command vector so a test can look inside them.
    std::vector<std::shared_ptr<ConfigurableCommand>> m_commands;

protected:
    void CheckCommandResponseValidity(const std::wstring&, bool) override {}
    bool WaitForOperationFinish() override { return false; }
    void LoadCommandVector() override {
        CommandVector().clear();
        m_commands.clear();
        auto flush = std::make_shared<ConfigurableCommand>(L"F01", CommandClientFromThis());
        addText(flush->m_parameters, L"Cycles", L"Flush", UserAccessLevel0, L"3");
        addText(flush->m_parameters, L"Solvent", L"Miscellaneous", UserAccessLevel0, L"Toluene");
        auto dry = std::make_shared<ConfigurableCommand>(L"D01", CommandClientFromThis());
        addText(dry->m_parameters, L"Minutes", L"Dry", UserAccessLevel2, L"10");
        for (const auto& command : {flush, dry}) {
            m_commands.push_back(command);
            CommandVector().push_back(command);
        }
        // Not configurable: contributes no parameters.
        CommandVector().push_back(std::make_shared<CodeCommand>(L"S01", CommandClientFromThis()));
    }
};

std::vector<std::wstring> keys(const std::vector<ItemDescription>& descriptions) {
    std::vector<std::wstring> result;
    for (const auto& description : descriptions)
        result.push_back(description.key);
    return result;
}

// The log is declared before the instrument and watcher because both are constructed with it, and
// members are destroyed in reverse order, so it outlives the fixture's own use of them.
class CommonInstrumentActionTest : public ::testing::Test {
protected:
    EventLog m_log;
    TestInstrument m_instrument{m_log};
    std::shared_ptr<LoggingActionWatcher> m_watcher = std::make_shared<LoggingActionWatcher>(m_log);
};

} // namespace

TEST_F(CommonInstrumentActionTest, AnEmptyCommandListCompletesAtOnce) {
    ScriptedAction action(L"A", {}, m_instrument, m_log);
    EXPECT_EQ(action.status(), ActionNotStarted);
    action.run(m_watcher, L"0");
    EXPECT_EQ(action.status(), ActionCompleted);
    EXPECT_EQ(m_log.events(), (std::vector<std::wstring>{L"begin 0", L"run A", L"finish 0"}));
}

TEST_F(CommonInstrumentActionTest, AFailedCommandEndsTheRunWithItsCallbacksAndUnregisters) {
    // Only the first ER1 fails, which is what lets the second run below complete with the same
    // commands.
    m_instrument.firmware().failFirst(L"ER1", HVXCMN::HVXLevel1);
    ScriptedAction action(L"A", {L"ER1", L"A02"}, m_instrument, m_log);
    action.setContext(L"1,3");
    action.run(m_watcher, L""); // an empty context means the stored one

    EXPECT_EQ(action.status(), ActionEndedWithError);
    EXPECT_EQ(m_log.count(L"begin 1,3"), 1u);
    EXPECT_EQ(m_log.count(L"finish 1,3"), 1u);
    EXPECT_EQ(m_log.count(L"firmware A02"), 0u);
    EXPECT_EQ(m_instrument.errorClientCount(), 0u);
    const auto errors = m_instrument.logger()->errors();
    ASSERT_EQ(errors.size(), 1u);
    // Records count from one: the context "1,3" gives tray 1 + 1 = 2 and sample 3 + 1 = 4.
    EXPECT_EQ(errors[0]->tray, 2);
    EXPECT_EQ(errors[0]->sample, 4);

    // Errors outside a run do not reach the action.
    m_instrument.reportError(L"Idle fault", HVXCMN::HVXLevel1);
    EXPECT_EQ(m_instrument.logger()->errors().size(), 1u);

    // A later run starts afresh.
    action.run(m_watcher, L"");
    EXPECT_EQ(action.status(), ActionCompleted);
    EXPECT_EQ(action.error(), nullptr);
}

TEST_F(CommonInstrumentActionTest, AConfigurationActionEditsCopiesAndSendsThem) {
    // The four settings differ in classification and level so that each filter case below drops
    // something different.
    auto& parameters = m_instrument.parameters();
    addText(parameters, L"Temp", L"Bath", UserAccessLevel0, L"40.00");
    addText(parameters, L"Speed", L"Motor", UserAccessLevel2, L"fast");
    addText(parameters, L"Note", L"Miscellaneous", UserAccessLevel0, L"none");
    addText(parameters, L"Limit", L"Bath", UserAccessLevel3, L"99");

    TempConfigAction action(m_instrument);
    action.refresh();
    EXPECT_FALSE(action.mustConfigure());
    EXPECT_TRUE(action.rerunAfterSignalPause());
    EXPECT_FALSE(action.WaitForOperationFinish());

    // An empty classification means all but "Miscellaneous", which must be asked for by name. The
    // level is an upper bound: "Bath" at level 2 yields "Temp" (level 0) but not "Limit" (level
    // 3).
    struct Case {
        const wchar_t* classification;
        UserAccessLevel level;
        std::vector<std::wstring> keys;
    } const cases[] = {
        {L"", UserAccessLevel3, {L"Temp", L"Speed", L"Limit"}},
        {L"", UserAccessLevel0, {L"Temp"}},
        {L"Miscellaneous", UserAccessLevel3, {L"Note"}},
        {L"Bath", UserAccessLevel2, {L"Temp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.classification)) + " " + std::to_string(c.level));
        std::vector<ItemDescription> descriptions;
        action.configParameters(descriptions, c.classification, c.level, 0xFF);
        EXPECT_EQ(keys(descriptions), c.keys);
    }
    // Starting with "Motor" shows that names are added to the caller's list without repeats.
    // "Bath" appears once although two settings have it, and "Miscellaneous" is left out.
    std::vector<std::wstring> classifications{L"Motor"};
    action.classifications(classifications);
    EXPECT_EQ(classifications, (std::vector<std::wstring>{L"Motor", L"Bath"}));
    EXPECT_EQ(action.getConfigParameter(L"Nope", 0), nullptr);

    // The action works on copies: editing one leaves the instrument's parameter alone.
    const auto temp = action.getConfigParameter(L"Temp", 0);
    ASSERT_NE(temp, nullptr);
    EXPECT_NE(temp, m_instrument.getConfigParameter(L"Temp", 0));
    temp->setValue(L"55.50", false);
    EXPECT_EQ(m_instrument.getConfigParameter(L"Temp", 0)->toString(L""), L"40.00");

    const auto command = action.build();
    EXPECT_EQ(command->getConfigParameter(L"Temp", 0)->toString(L""), L"55.50");
    EXPECT_EQ(command->getConfigParameter(L"Other", 0)->toString(L""), L"unchanged");

    // The run loads its commands through LoadCommandVector, so C01 is built anew and sent once;
    // the command built above is not in the vector.
    action.run(m_watcher, L"0");
    EXPECT_EQ(action.status(), ActionCompleted);
    EXPECT_EQ(m_log.count(L"firmware C01"), 1u);
}

TEST_F(CommonInstrumentActionTest, AServiceActionExposesTheParametersOfItsCommands) {
    FlushService action(m_instrument);
    EXPECT_TRUE(action.rerunAfterSignalPause());

    std::vector<ItemDescription> descriptions;
    action.configParameters(descriptions, L"", UserAccessLevel3, 0);
    // "Solvent" is missing because it is "Miscellaneous", and S01 adds nothing.
    EXPECT_EQ(keys(descriptions), (std::vector<std::wstring>{L"Cycles", L"Minutes"}));
    descriptions.clear();
    action.configParameters(descriptions, L"Miscellaneous", UserAccessLevel3, 0);
    EXPECT_EQ(keys(descriptions), std::vector<std::wstring>{L"Solvent"});
    std::vector<std::wstring> classifications;
    action.classifications(classifications);
    EXPECT_EQ(classifications, (std::vector<std::wstring>{L"Flush", L"Dry"}));

    // The same objects as the commands': editing the action edits what will be sent.
    EXPECT_EQ(action.getConfigParameter(L"Cycles", 0), action.m_commands[0]->getConfigParameter(L"Cycles", 0));
    // "Minutes" belongs to the second command, so the lookup has to reach past the first one.
    action.getConfigParameter(L"Minutes", 0)->setValue(L"25", false);
    EXPECT_EQ(action.m_commands[1]->getConfigParameter(L"Minutes", 0)->toString(L""), L"25");
}
