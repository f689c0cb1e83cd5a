#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonConfigAction.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
class IActionWatcher;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Edits the instrument's parameters (classification "Instrument"): a run sends the instrument ID
// ("ID") and the Ethernet port name ("PN"), reads the block back ("QPI") and, only when the address
// was changed, sends the new address ("SA") last: the instrument restarts at the new address, so
// nothing can follow it at the old one. After an accepted address change the driver is told the new
// address (ORVANTA_CMN::IAddressChangeable). The commands are made afresh at every run, with the
// address the instrument has then.
class ORVANTA_EXPORT SendInstrumentParamsAction final : public CommonConfigAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    explicit SendInstrumentParamsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

    // Replaces the edited copies by fresh copies of the driver's parameters.
    void refresh() override;
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override;

private:
    void LoadCommandVector() override;
    // Skips "SA" when the address is the one the instrument has.
    bool ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override;
    // The edited address; empty when the action has none.
    std::wstring RequestedAddress() const;

    // Set on the action thread when "SA" is about to be sent.
    bool m_addressSent = false;
};

} // namespace TLX60
