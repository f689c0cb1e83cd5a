#pragma once

#include "framework/CommonInstrumentAction.h"
#include "framework/IConfigurable.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// An action that writes instrument configuration. It shows copies of the instrument's own parameters
// (Refresh), the user edits them, and on run the concrete action's LoadCommandVector builds commands
// filled from the edited copies (SetCommandParameterData). The IConfigurable operations come from
// the user-interface thread while the action is idle; the parameters are not locked.
class ORVANTA_EXPORT CommonInstrConfigAction : public CommonInstrumentAction, public IConfigurable {
public:
    bool mustConfigure() const override;
    bool rerunAfterSignalPause() const override;

    // IConfigurable over the action's parameters; the index is not used. An empty classification
    // lists every parameter except those classified "Miscellaneous".
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                          UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<IConfigParameter> getConfigParameter(const std::wstring& key, std::uint8_t index) const override;

protected:
    CommonInstrConfigAction(const ActionDescription& description, IInstrument& instrument);

    // Configuration commands finish with their reply.
    bool WaitForOperationFinish() override;

    // Replaces the parameters with copies of the instrument's parameters of that classification.
    void Refresh(const std::wstring& classification, std::uint8_t element);
    // When the command is configurable, sets each of its parameters that the action also has from the
    // action's value (as text, in stored units). Other commands are left unchanged.
    void SetCommandParameterData(std::shared_ptr<IInstrumentCommand> command);

    std::vector<std::shared_ptr<IConfigParameter>> m_parameters;
};

} // namespace ORVANTA_CMN
