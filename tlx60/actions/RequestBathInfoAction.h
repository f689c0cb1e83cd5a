#pragma once

#include "framework/ActionDescription.h"
#include "framework/CommonInstrumentAction.h"
#include "platform/system/Export.h"
#include "tlx60/actions/ActionReplyCheck.h"
#include "tlx60/actions/OperationWait.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IAction;
class IInstrument;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace TLX_62 {

// Asks one bath module to transfer its stored data to the instrument's main board ("RB") and waits
// until the tray of the element of the context is no longer busy (within
// TLX60::OperationWait::kTrayOperationLimit; a lost link ends the wait with an error). The bath of the
// command and the element of the context are separate inputs; the caller keeps them equal.
class ORVANTA_EXPORT RequestBathInfoAction final : public ORVANTA_CMN::CommonInstrumentAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(ORVANTA_CMN::IInstrument& instrument,
                                                        std::uint8_t bathIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    RequestBathInfoAction(ConstructionKey, ORVANTA_CMN::IInstrument& instrument, std::uint8_t bathIndex);

    bool mustConfigure() const override;
    // Does nothing: the action has no parameters.
    void refresh() override;
    bool rerunAfterSignalPause() const override;

private:
    void CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) override;
    bool ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override;
    bool WaitForOperationFinish() override;
    void LoadCommandVector() override;

    const std::uint8_t m_bathIndex;
    const TLX60::ActionReplyCheck m_replyCheck;
    TLX60::OperationWait m_operationWait;
};

} // namespace TLX_62
