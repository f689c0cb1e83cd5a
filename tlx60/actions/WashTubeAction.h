#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonServiceAction.h"

#include <cstdint>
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

// Washes the viscometer tube of the element of the context ("SW") and waits for the wash to end.
class ORVANTA_EXPORT WashTubeAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    WashTubeAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

    // A wash that completed is told (TubeWashEnd.h).
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override;

private:
    void LoadCommandVector() override;
};

} // namespace TLX60
