#pragma once

#include "framework/ActionDescription.h"
#include "framework/CommonInstrumentAction.h"
#include "platform/system/Export.h"
#include "tlx60/actions/ActionReplyCheck.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IAction;
class IInstrument;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace TLX_62 {

// Fills or refreshes the driver's model of a TLX62 by sending every parameter query its firmware
// knows; the driver stores each reply as it arrives. Queries, in order: "QBI" (firmware 1.05 on),
// "QPI", "QBT", "QPU", "QPW", "QPM", "QMN" (1.13 on), "QCI" (above 1.15). A query that is not answered
// with its own code ends the run with an error; the blocks read before it stay refreshed.
class ORVANTA_EXPORT ModelInitializationAction final : public ORVANTA_CMN::CommonInstrumentAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(ORVANTA_CMN::IInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    ModelInitializationAction(ConstructionKey, ORVANTA_CMN::IInstrument& instrument);

    bool mustConfigure() const override;
    // Does nothing: the action has no parameters.
    void refresh() override;
    bool rerunAfterSignalPause() const override;

private:
    void CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) override;
    // A query needs no waiting beyond its reply.
    bool WaitForOperationFinish() override;
    // Only for an instrument that is not simulated (see the definition).
    bool PausesForStatus() const override;
    void LoadCommandVector() override;

    const TLX60::ActionReplyCheck m_replyCheck;
};

} // namespace TLX_62
