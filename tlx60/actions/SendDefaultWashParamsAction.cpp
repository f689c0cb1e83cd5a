/*
 * Holds editable copies of one bath's default wash parameters and turns them into a send command
 * followed by a query. refresh() fetches the copies, and LoadCommandVector moves their current
 * values into the send command. The two command objects are made on the first load and reused, so
 * later loads update values and build nothing.
 */
#include "tlx60/actions/SendDefaultWashParamsAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/driver/SendDefaultWashParams.h"
#include "tlx60/protocol/QueryDefaultWashParameters.h"

namespace TLX60 {

namespace {

namespace senddefaultwashparams {
constexpr unsigned kDisplayName = 1018;
constexpr unsigned kDescription = 1019;
constexpr unsigned kMsgTimeout = 218;
constexpr unsigned kMsgWrongReply = 219;
} // namespace senddefaultwashparams

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SendDefaultWashParamsAction::create(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t elementIndex) {
    return std::make_shared<SendDefaultWashParamsAction>(ConstructionKey{}, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription SendDefaultWashParamsAction::actionDescription() {
    return describeAction(L"Default Wash Parameters Action", senddefaultwashparams::kDisplayName,
                          senddefaultwashparams::kDescription,
                          ORVANTA_CMN::ActionDescription::kConfigurationType);
}

SendDefaultWashParamsAction::SendDefaultWashParamsAction(ConstructionKey,
                                                         KV_COMMON::IKinematicInstrument& instrument,
                                                         std::uint8_t elementIndex)
    : CommonConfigAction(actionDescription(), instrument,
                         ActionReplyCheck("TLX60::SendDefaultWashParamsAction",
                                          senddefaultwashparams::kMsgTimeout,
                                          senddefaultwashparams::kMsgWrongReply)),
      m_elementIndex(elementIndex) {
    // Needs m_elementIndex, which is set after the base class and before this body runs.
    refresh();
}

void SendDefaultWashParamsAction::refresh() {
    Refresh(L"DefaultWash", m_elementIndex);
}

void SendDefaultWashParamsAction::LoadCommandVector() {
    // The send command must stay at the front, as the edited values are copied there. If the query
    // came first, a second load would fill the query and the send command would keep its old
    // values.
    if (!CommandVector().empty()) {
        CopyParametersInto(CommandVector().front());
        return;
    }
    const auto client = CommandClientFromThis();
    const auto send =
        SendDefaultWashParams::create(KinematicInstrument(), TubeTypeFactory::getFactory(), client);
    // Copied on the first load as well, so that a new command and a reused one both carry the
    // edits made up to this load.
    CopyParametersInto(send);
    CommandVector().push_back(send);
    // Queued after the send command so that the values read back are those in force after the
    // change.
    CommandVector().push_back(
        QueryDefaultWashParameters::create(Instrument().instrumentSignature().addressText, client));
}

} // namespace TLX60
