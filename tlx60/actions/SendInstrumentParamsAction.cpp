/*
 * Sends the instrument's ID, port name and address, and moves the driver to the new address once
 * the run has succeeded. LoadCommandVector rebuilds the commands from the edited copies,
 * ValidateCommand decides whether the address command is wanted and records that in m_addressSent,
 * and run() reads that flag after the base class has finished. The address change comes last in
 * the list because the commands before it are built for the address still in use.
 */
#include "tlx60/actions/SendInstrumentParamsAction.h"

#include "framework/IAddressChangeable.h"
#include "framework/IConfigParameter.h"
#include "framework/IInstrumentCommand.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/driver/SetEthernetPortName.h"
#include "tlx60/driver/SetInstrumentID.h"
#include "tlx60/protocol/QueryInstrumentParameters.h"
#include "tlx60/protocol/SetInstrumentAddress.h"

namespace TLX60 {

namespace {

namespace sendinstrumentparams {
constexpr unsigned kDisplayName = 1020;
constexpr unsigned kDescription = 1021;
constexpr unsigned kMsgTimeout = 236;
constexpr unsigned kMsgWrongReply = 237;
constexpr std::uint8_t kNoElement = 0xFF;
} // namespace sendinstrumentparams
const std::wstring kAddressKey = L"Instrument Address";
// Must match the type of the SetInstrumentAddress command. If they differed, ValidateCommand would
// let the address through unchecked and m_addressSent would stay false, leaving the driver at the
// old address.
const std::wstring kSetAddressCode = L"SA";

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SendInstrumentParamsAction::create(KV_COMMON::IKinematicInstrument& instrument) {
    return std::make_shared<SendInstrumentParamsAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription SendInstrumentParamsAction::actionDescription() {
    return describeAction(L"Instrument Parameters Action", sendinstrumentparams::kDisplayName,
                          sendinstrumentparams::kDescription,
                          ORVANTA_CMN::ActionDescription::kConfigurationType);
}

SendInstrumentParamsAction::SendInstrumentParamsAction(ConstructionKey,
                                                       KV_COMMON::IKinematicInstrument& instrument)
    : CommonConfigAction(actionDescription(), instrument,
                         ActionReplyCheck("TLX60::SendInstrumentParamsAction",
                                          sendinstrumentparams::kMsgTimeout,
                                          sendinstrumentparams::kMsgWrongReply)) {
    refresh();
}

void SendInstrumentParamsAction::refresh() {
    Refresh(L"Instrument", sendinstrumentparams::kNoElement);
}

void SendInstrumentParamsAction::run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                     const std::wstring& context) {
    // The object can be run again: a true left from an earlier run would move the driver after a
    // run that sent no address.
    m_addressSent = false;
    CommonConfigAction::run(std::move(watcher), context);
    // Both conditions count: the flag alone says that the address command was let through, not
    // that the run completed. After a failed run the driver keeps its present address.
    if (!m_addressSent || status() != ORVANTA_CMN::ActionCompleted)
        return;
    if (auto* addressable = dynamic_cast<ORVANTA_CMN::IAddressChangeable*>(&Instrument()))
        addressable->changeAddress(RequestedAddress());
}

void SendInstrumentParamsAction::LoadCommandVector() {
    // Afresh each run: every command line carries the instrument's address, which a run may change.
    CommandVector().clear();
    auto& instrument = KinematicInstrument();
    const auto client = CommandClientFromThis();
    // The order is the sending order. The commands are all built before the first one is sent, so
    // an address change placed earlier would leave later ones carrying the old address.
    const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> commands[] = {
        SetInstrumentID::create(instrument, client),
        SetEthernetPortName::create(instrument, client),
        QueryInstrumentParameters::create(instrument.instrumentSignature().addressText, client),
        SetInstrumentAddress::create(instrument, client),
    };
    for (const auto& command : commands) {
        CopyParametersInto(command);
        CommandVector().push_back(command);
    }
}

bool SendInstrumentParamsAction::ValidateCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) {
    // The base class's verdict comes first; a command it rejects never sets the flag.
    if (!CommonConfigAction::ValidateCommand(command))
        return false;
    if (command->commandType() != kSetAddressCode)
        return true;
    const std::wstring requested = RequestedAddress();
    // An absent or unchanged address needs no command. With the signature at "16", a requested
    // "16" gives false and leaves the flag unset, while "17" goes on to set it.
    if (requested.empty() || requested == Instrument().instrumentSignature().addressText)
        return false;
    // Set before the command's reply is known, which is why run() checks the final status as well.
    m_addressSent = true;
    return true;
}

std::wstring SendInstrumentParamsAction::RequestedAddress() const {
    const auto address = getConfigParameter(kAddressKey, sendinstrumentparams::kNoElement);
    // A missing parameter gives an empty string, which ValidateCommand treats as no address
    // requested.
    return address ? address->toString(std::wstring()) : std::wstring();
}

} // namespace TLX60
