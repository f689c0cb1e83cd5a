/*
 * Sends a single command with the preheat parameters and offers that command's parameters for
 * editing. The constructor creates the command through LoadCommandVector, and GetParameters then
 * gathers the parameter objects the command hands out into m_parameters. Listing, lookup and
 * classification read that vector, so they work before any run, and no copying step is needed
 * between an edit and the send.
 */
#include "tlx60/actions/SendPreheatParamsAction.h"

#include "framework/IInstrumentCommand.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/driver/SendPreheatParams.h"

#include <algorithm>

namespace TLX60 {

namespace {

namespace sendpreheatparams {
constexpr unsigned kDisplayName = 1004;
constexpr unsigned kDescription = 1005;
constexpr unsigned kMsgTimeout = 204;
constexpr unsigned kMsgWrongReply = 205;
} // namespace sendpreheatparams

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SendPreheatParamsAction::create(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t element) {
    return std::make_shared<SendPreheatParamsAction>(ConstructionKey{}, instrument, element);
}

ORVANTA_CMN::ActionDescription SendPreheatParamsAction::actionDescription() {
    return describeAction(L"Preheat Parameters Action", sendpreheatparams::kDisplayName,
                          sendpreheatparams::kDescription, kInstrumentActionType);
}

SendPreheatParamsAction::SendPreheatParamsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                                 std::uint8_t element)
    : CommonInstrumentAction(actionDescription(), instrument), m_element(element),
      m_replyCheck("TLX60::SendPreheatParamsAction", sendpreheatparams::kMsgTimeout,
                   sendpreheatparams::kMsgWrongReply) {
    // The parameters come from the command, so until this has run there is nothing to list or set.
    LoadCommandVector();
}

bool SendPreheatParamsAction::mustConfigure() const {
    return false;
}

void SendPreheatParamsAction::refresh() {}

bool SendPreheatParamsAction::rerunAfterSignalPause() const {
    return false;
}

void SendPreheatParamsAction::classifications(std::vector<std::wstring>& out) const {
    for (const auto& parameter : m_parameters) {
        // The const reference also keeps the description alive for the loop body if
        // itemDescription returns it by value.
        const std::wstring& classification = parameter->itemDescription().classification;
        if (!classification.empty() && std::find(out.begin(), out.end(), classification) == out.end())
            out.push_back(classification);
    }
}

void SendPreheatParamsAction::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                               const std::wstring&, ORVANTA_CMN::UserAccessLevel level,
                                               std::uint8_t) const {
    for (const auto& parameter : m_parameters) {
        // The level is inclusive: at level 1, parameters of levels 0 and 1 are listed. They come
        // in the order the command gave them.
        if (parameter->userAccessLevel() <= level)
            out.push_back(parameter->itemDescription());
    }
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
SendPreheatParamsAction::getConfigParameter(const std::wstring& key, std::uint8_t) const {
    // Searches by key in listing order and gives the first match, or null when no parameter has
    // the key.
    const auto found = std::find_if(m_parameters.begin(), m_parameters.end(), [&](const auto& parameter) {
        return parameter->itemDescription().key == key;
    });
    return found == m_parameters.end() ? nullptr : *found;
}

void SendPreheatParamsAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    if (const auto fault = m_replyCheck.check(CurrentCommandType(), replyType, timedOut))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
}

bool SendPreheatParamsAction::WaitForOperationFinish() {
    return false;
}

void SendPreheatParamsAction::LoadCommandVector() {
    // An existing command has to be kept. A new one would bring new parameter objects, and values
    // set through pointers already handed out would no longer reach the command that is sent.
    if (!CommandVector().empty())
        return;
    // The constructor takes only kinematic instruments.
    auto& instrument = static_cast<KV_COMMON::IKinematicInstrument&>(Instrument());
    CommandVector().push_back(SendPreheatParams::create(instrument, CommandClientFromThis()));
    // Has to follow the push, because it collects from the commands in the vector.
    GetParameters();
}

void SendPreheatParamsAction::GetParameters() {
    // Emptied first so that another call does not list the parameters twice.
    m_parameters.clear();
    for (const auto& command : CommandVector()) {
        const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(command);
        if (!configurable)
            continue;
        std::vector<ORVANTA_CMN::ItemDescription> descriptions;
        // Asks with level 3 so that restricted parameters are collected too. The caller's own
        // level is applied later, in configParameters.
        configurable->configParameters(descriptions, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
        for (const auto& description : descriptions) {
            // A listed key for which the command returns no object is left out, so m_parameters
            // holds no null pointers and the other methods can use its entries without a test.
            if (auto parameter = configurable->getConfigParameter(description.key, 0))
                m_parameters.push_back(std::move(parameter));
        }
    }
}

} // namespace TLX60
