/*
 * Reads the instrument's parameters into the driver's model by a run of query commands.
 * LoadCommandVector chooses the queries by the firmware version, and CheckCommandResponseValidity
 * compares each reply with the command in progress. The remaining overrides drop the waits that
 * the queries do not need.
 */
#include "tlx60/actions/ModelInitializationAction.h"

#include "framework/IInstrument.h"
#include "framework/InstrumentSignature.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/ActionFirmware.h"
#include "tlx60/protocol/QueryBathTemperature.h"
#include "tlx60/protocol/QueryCalibrationInfo.h"
#include "tlx60/protocol/QueryDefaultWashParameters.h"
#include "tlx60/protocol/QueryInstrumentParameters.h"
#include "tlx60/protocol/QueryMethodNames.h"
#include "tlx60/protocol/QueryMethodParameters.h"
#include "tlx60/protocol/QueryMicroBoardInfo.h"
#include "tlx60/protocol/QueryTubeParameters.h"

namespace TLX_62 {

namespace {

namespace modelinitialization {
constexpr unsigned kDisplayName = 1000;
constexpr unsigned kDescription = 1001;
constexpr unsigned kMsgTimeout = 200;
constexpr unsigned kMsgWrongReply = 201;
} // namespace modelinitialization

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
ModelInitializationAction::create(ORVANTA_CMN::IInstrument& instrument) {
    return std::make_shared<ModelInitializationAction>(ConstructionKey{}, instrument);
}

ORVANTA_CMN::ActionDescription ModelInitializationAction::actionDescription() {
    return TLX60::describeAction(L"Model Initialization Action", modelinitialization::kDisplayName,
                                 modelinitialization::kDescription, TLX60::kInstrumentActionType);
}

// No command is created here; the instrument's address and firmware are read only when
// LoadCommandVector runs.
ModelInitializationAction::ModelInitializationAction(ConstructionKey, ORVANTA_CMN::IInstrument& instrument)
    : CommonInstrumentAction(actionDescription(), instrument),
      m_replyCheck("TLX_62::ModelInitializationAction", modelinitialization::kMsgTimeout,
                   modelinitialization::kMsgWrongReply, "Q", "query") {}

bool ModelInitializationAction::mustConfigure() const {
    return false;
}

void ModelInitializationAction::refresh() {}

bool ModelInitializationAction::rerunAfterSignalPause() const {
    return true;
}

// The check yields a fault only for a time-out or a reply that does not fit the current command;
// otherwise nothing is reported.
void ModelInitializationAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    if (const auto fault = m_replyCheck.check(CurrentCommandType(), replyType, timedOut))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
}

// False means that there is no operation to wait for, so the reply alone completes a query.
bool ModelInitializationAction::WaitForOperationFinish() {
    return false;
}

// The queries start no operation whose status must catch up. On the emulator, which answers each as
// soon as its exchange allows, the pauses (four status intervals a query) would be nearly the whole
// initialisation, seconds before the group can be used; a real instrument keeps them, so that what
// it sees stays as it was.
bool ModelInitializationAction::PausesForStatus() const {
    return !Instrument().isSimulated();
}

// A filled vector is kept as it is, so the queries are not added twice and the choice made for the
// firmware at the first load stands.
void ModelInitializationAction::LoadCommandVector() {
    if (!CommandVector().empty())
        return;
    // The signature is held in a local because address refers to the text inside it and must stay
    // valid until the last command is created.
    const ORVANTA_CMN::InstrumentSignature signature = Instrument().instrumentSignature();
    const std::wstring& address = signature.addressText;
    const double firmware = signature.firmwareVersion;
    const auto client = CommandClientFromThis();
    auto& commands = CommandVector();
    if (firmware >= TLX60::kMicroBoardInfoFirmware)
        commands.push_back(TLX60::QueryMicroBoardInfo::create(address, client));
    // These five queries go to every firmware. Version 1.10, for example, gets them after the
    // micro board query, six in all, and 1.13 adds the method names for seven.
    commands.push_back(TLX60::QueryInstrumentParameters::create(address, client));
    commands.push_back(TLX60::QueryBathTemperature::create(address, client));
    commands.push_back(TLX60::QueryTubeParameters::create(address, client));
    commands.push_back(TLX60::QueryDefaultWashParameters::create(address, client));
    commands.push_back(TLX60::QueryMethodParameters::create(address, client));
    if (firmware >= TLX60::kMethodNamesFirmware)
        commands.push_back(TLX60::QueryMethodNames::create(address, client));
    // Unlike the two tests above, this one excludes the limit itself: firmware 1.15 still gets
    // seven queries, and only a higher version gets the eighth.
    if (firmware > TLX60::kCalibrationInfoFirmware)
        commands.push_back(TLX60::QueryCalibrationInfo::create(address, client));
}

} // namespace TLX_62
