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

// Makes the micro-controller of the element of the context enter its boot loader over the
// "BootloaderPort" ("EB") and waits while the tray is busy. Only a service user may run it: a run
// by anybody else ends with an error before anything is sent.
class ORVANTA_EXPORT RunBootloaderAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    RunBootloaderAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                        std::uint8_t elementIndex);

    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override;

private:
    void LoadCommandVector() override;

    // The bath the caller made the action for, kept but not read: the command acts on the element of
    // the context.
    [[maybe_unused]] const std::uint8_t m_elementIndex;
};

} // namespace TLX60
