#pragma once

#include "framework/CommonInstrumentAction.h"
#include "framework/IConfigurable.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// A service action: it builds its commands first (LoadCommandVector), then exposes their parameters
// (GetParameters), so editing the action's parameters edits the commands that will be sent. The
// IConfigurable operations come from the user-interface thread while the action is idle; the
// parameters are not locked.
class ORVANTA_EXPORT CommonInstrServiceAction : public CommonInstrumentAction, public IConfigurable {
public:
    bool mustConfigure() const override;
    // Does nothing: the parameters are the commands' own.
    void refresh() override;
    bool rerunAfterSignalPause() const override;

    // IConfigurable over the action's parameters; the index is not used. An empty classification
    // lists every parameter except those classified "Miscellaneous".
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                          UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<IConfigParameter> getConfigParameter(const std::wstring& key, std::uint8_t index) const override;

protected:
    CommonInstrServiceAction(const ActionDescription& description, IInstrument& instrument);

    // Replaces the parameters with the parameter objects of the configurable commands, in order (the
    // same objects, not copies).
    void GetParameters();

    std::vector<std::shared_ptr<IConfigParameter>> m_parameters;
};

} // namespace ORVANTA_CMN
