#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonServiceAction.h"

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

// Switches the instrument between local and remote mode ("CM") and waits until the status shows the
// mode asked for (within OperationWait::kModeSwitchLimit). The mode asked for is the opposite of the
// one the status showed at the last refresh (at creation, or when a caller refreshes). Lists no
// parameters to callers.
class ORVANTA_EXPORT ToggleCommunicationsModeAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    explicit ToggleCommunicationsModeAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

    // Re-arms the toggle from the current status. Not while the action runs.
    void refresh() override;
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override;

private:
    void LoadCommandVector() override;
    bool ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override;
    bool OperationInProgress() override;
    bool InstrumentInLocalMode() const;
    // The mode the command asks for; false also when the parameter is missing.
    bool RequestedLocalMode() const;

    // The wait has seen the abort; on the action thread only.
    bool m_abortTaken = false;
};

} // namespace TLX60
