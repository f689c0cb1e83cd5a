#pragma once

#include "framework/ActionDescription.h"
#include "framework/ConfigParameterMap.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonConfigAction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
}

namespace TLX60 {

// Renames one test method of a bath and changes its description: a run sends both ("MN") and reads
// the method names back ("QMN"). Its two parameters, "Method Name" and "Method Description", are its
// own and are filled from the instrument's method user information by refresh.
class ORVANTA_EXPORT SendMethodNameAction final : public CommonConfigAction {
    struct ConstructionKey {};

public:
    // methodNumber: the method's 1-based number in the method-name table.
    static std::shared_ptr<ORVANTA_CMN::IAction> create(std::uint16_t methodNumber,
                                                        KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    SendMethodNameAction(ConstructionKey, std::uint16_t methodNumber,
                         KV_COMMON::IKinematicInstrument& instrument, std::uint8_t elementIndex);

    // Takes the method's current name and description from the instrument, when it keeps them.
    void refresh() override;

    // Over the action's own two parameters. configParameters lists them in id order whatever the
    // classification asked for.
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override;

private:
    void LoadCommandVector() override;
    void AssignConfigurableData();
    void UpdateParameter(const std::wstring& name, const std::wstring& value);

    const std::uint16_t m_methodNumber;
    const std::uint8_t m_elementIndex;
    ORVANTA_CMN::ConfigParameterMap m_ownParameters;
};

} // namespace TLX60
