/*
 * Gathers the parameters of an action's configurable commands into one flat list and answers the
 * configuration queries from it. GetParameters reads CommandVector, so the commands must be loaded
 * before it is called; until then the queries work on an empty list.
 */
#include "framework/CommonInstrServiceAction.h"

#include "framework/ActionParameters.h"
#include "framework/IInstrumentCommand.h"

namespace ORVANTA_CMN {

CommonInstrServiceAction::CommonInstrServiceAction(const ActionDescription& description, IInstrument& instrument)
    : CommonInstrumentAction(description, instrument) {}

bool CommonInstrServiceAction::mustConfigure() const {
    return false;
}

void CommonInstrServiceAction::refresh() {}

bool CommonInstrServiceAction::rerunAfterSignalPause() const {
    return true;
}

void CommonInstrServiceAction::classifications(std::vector<std::wstring>& out) const {
    ActionParameters::classifications(m_parameters, out);
}

void CommonInstrServiceAction::configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                                                UserAccessLevel level, std::uint8_t) const {
    ActionParameters::configParameters(m_parameters, out, classification, level);
}

std::shared_ptr<IConfigParameter> CommonInstrServiceAction::getConfigParameter(const std::wstring& key,
                                                                               std::uint8_t) const {
    return ActionParameters::find(m_parameters, key);
}

void CommonInstrServiceAction::GetParameters() {
    // Without this, a second call would list each parameter twice.
    m_parameters.clear();
    for (const std::shared_ptr<IInstrumentCommand>& command : CommandVector()) {
        // A command that is not IConfigurable, or a null one, gives a null pointer here and is
        // skipped.
        const auto configurable = std::dynamic_pointer_cast<IConfigurable>(command);
        if (!configurable)
            continue;
        std::vector<ItemDescription> descriptions;
        // The level is fixed while gathering; the caller's own level comes in later, through
        // configParameters.
        configurable->configParameters(descriptions, std::wstring(), UserAccessLevel3, 0);
        for (const ItemDescription& description : descriptions) {
            // Descriptions only supply keys. A key that finds no parameter adds nothing, so two
            // descriptions with one found add one entry.
            if (std::shared_ptr<IConfigParameter> parameter = configurable->getConfigParameter(description.key, 0))
                m_parameters.push_back(std::move(parameter));
        }
    }
}

} // namespace ORVANTA_CMN
