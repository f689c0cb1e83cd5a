/*
 * Prepares the fixed series of commands that clears a bath's temperature offset and then reads
 * back the tables that depend on it. The constructor hands the reply check and the tray wait form
 * to the common service action and fills the command vector; sending the commands is left to that
 * base class.
 */
#include "tlx60/actions/ClearTemperatureOffsetAction.h"

#include "framework/InstrumentSignature.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/ActionFirmware.h"
#include "tlx60/protocol/ClearBathTempOffset.h"
#include "tlx60/protocol/QueryBathTemperature.h"
#include "tlx60/protocol/QueryCalibrationInfo.h"
#include "tlx60/protocol/QueryMethodParameters.h"

namespace TLX60 {

namespace {

namespace cleartemperatureoffset {
constexpr unsigned kDisplayName = 1116;
constexpr unsigned kDescription = 1117;
constexpr unsigned kMsgTimeout = 238;
constexpr unsigned kMsgWrongReply = 239;
} // namespace cleartemperatureoffset

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
ClearTemperatureOffsetAction::create(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t elementIndex) {
    // std::make_shared needs a public constructor; the private key type marks it as meant for
    // create alone.
    return std::make_shared<ClearTemperatureOffsetAction>(ConstructionKey{}, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription ClearTemperatureOffsetAction::actionDescription() {
    return describeAction(L"Clear Temperature Offset Action", cleartemperatureoffset::kDisplayName,
                          cleartemperatureoffset::kDescription, ORVANTA_CMN::ActionDescription::kServiceType);
}

ClearTemperatureOffsetAction::ClearTemperatureOffsetAction(ConstructionKey,
                                                           KV_COMMON::IKinematicInstrument& instrument,
                                                           std::uint8_t elementIndex)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck("TLX60::ClearTemperatureOffsetAction",
                                           cleartemperatureoffset::kMsgTimeout,
                                           cleartemperatureoffset::kMsgWrongReply),
                          WaitForm::TrayBusy),
      m_elementIndex(elementIndex) {
    LoadCommandVector();
}

void ClearTemperatureOffsetAction::LoadCommandVector() {
    // A vector that is already filled stays as it is, so a repeated call does not queue the
    // commands twice.
    if (!CommandVector().empty())
        return;
    const ORVANTA_CMN::InstrumentSignature signature = Instrument().instrumentSignature();
    const auto client = CommandClientFromThis();
    // The clearing comes first because the queries must read the tables as the cleared offset
    // leaves them; placed earlier, they would fetch the old values.
    CommandVector().push_back(ClearBathTempOffset::create(Instrument(), client));
    CommandVector().push_back(QueryBathTemperature::create(signature.addressText, client));
    // The comparison is strict: firmware 1.15 gets two commands, firmware 1.16 gets all four.
    if (signature.firmwareVersion > kCalibrationInfoFirmware) {
        CommandVector().push_back(QueryCalibrationInfo::create(signature.addressText, client));
        CommandVector().push_back(QueryMethodParameters::create(signature.addressText, client));
    }
}

} // namespace TLX60
