/*
 * Keeps one parameter list, m_parameters, that links the instrument's settings to the commands
 * that write them. Refresh fills the list, the IConfigurable queries read it through the
 * ActionParameters helpers, and SetCommandParameterData copies values from it into a command by
 * matching keys. Refresh therefore has to come before the edits and before any command is filled.
 */
#include "framework/CommonInstrConfigAction.h"

#include "framework/ActionParameters.h"
#include "framework/CopyParameterValue.h"
#include "framework/IInstrument.h"
#include "framework/IInstrumentCommand.h"

namespace ORVANTA_CMN {

CommonInstrConfigAction::CommonInstrConfigAction(const ActionDescription& description, IInstrument& instrument)
    : CommonInstrumentAction(description, instrument) {}

bool CommonInstrConfigAction::mustConfigure() const {
    return false;
}

bool CommonInstrConfigAction::rerunAfterSignalPause() const {
    return true;
}

void CommonInstrConfigAction::classifications(std::vector<std::wstring>& out) const {
    ActionParameters::classifications(m_parameters, out);
}

void CommonInstrConfigAction::configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                                               UserAccessLevel level, std::uint8_t) const {
    ActionParameters::configParameters(m_parameters, out, classification, level);
}

std::shared_ptr<IConfigParameter> CommonInstrConfigAction::getConfigParameter(const std::wstring& key,
                                                                              std::uint8_t) const {
    return ActionParameters::find(m_parameters, key);
}

bool CommonInstrConfigAction::WaitForOperationFinish() {
    return false;
}

// Replaces the whole list, so edits made to the earlier entries no longer reach a command filled
// afterwards.
void CommonInstrConfigAction::Refresh(const std::wstring& classification, std::uint8_t element) {
    m_parameters.clear();
    // Copies are requested at UserAccessLevel3 whoever the user is; the caller's own level is
    // applied later, in configParameters.
    Instrument().copyConfigParameters(m_parameters, classification, element, UserAccessLevel3);
}

void CommonInstrConfigAction::SetCommandParameterData(std::shared_ptr<IInstrumentCommand> command) {
    // The cast also yields null for a null command, which is then ignored like one that is not
    // configurable.
    const auto configurable = std::dynamic_pointer_cast<IConfigurable>(command);
    if (!configurable)
        return;
    std::vector<ItemDescription> descriptions;
    configurable->configParameters(descriptions, std::wstring(), UserAccessLevel3, 0);
    // The command's list drives the copy: if it lists A, B and C and the action holds A, C and D,
    // then A and C are copied, B keeps the command's value and D is ignored.
    for (const ItemDescription& description : descriptions) {
        const std::shared_ptr<IConfigParameter> source = getConfigParameter(description.key, 0);
        if (!source)
            continue;
        const std::shared_ptr<IConfigParameter> target = configurable->getConfigParameter(description.key, 0);
        if (!target)
            continue;
        // In stored units: the command sends what the instrument keeps, not what the user sees.
        CopyParameterValue(*source, *target);
    }
}

} // namespace ORVANTA_CMN
