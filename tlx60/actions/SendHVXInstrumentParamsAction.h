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
} // namespace ORVANTA_CMN

namespace TLX60 {

// Edits the protected identity of the instrument (classification "HVXInstrument", the serial
// number): a run sends it ("SN"). Only a service user may run it: a run by anybody else ends with an
// error before anything is sent.
class ORVANTA_EXPORT SendHVXInstrumentParamsAction final : public CommonConfigAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    explicit SendHVXInstrumentParamsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

    // Replaces the edited copies by fresh copies of the driver's parameters.
    void refresh() override;
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override;

private:
    void LoadCommandVector() override;
};

} // namespace TLX60
