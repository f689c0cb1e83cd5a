#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonConfigAction.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
}

namespace TLX60 {

// Edits a bath's default wash parameters (classification "DefaultWash"): a run sends the edited
// values ("PW") and reads the block back ("QPW").
class ORVANTA_EXPORT SendDefaultWashParamsAction final : public CommonConfigAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    SendDefaultWashParamsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                std::uint8_t elementIndex);

    // Replaces the edited copies by fresh copies of the driver's parameters.
    void refresh() override;

private:
    void LoadCommandVector() override;

    const std::uint8_t m_elementIndex;
};

} // namespace TLX60
