/*
 * Writes one method's name and description to the instrument and then asks for the method names
 * again. The two editable texts live in m_ownParameters, which the constructor creates empty and
 * refresh fills with the instrument's current values. Edits stay in that map until
 * LoadCommandVector copies them into the send command. The listing and lookup methods work on the
 * map alone, so their index argument has no effect.
 */
#include "tlx60/actions/SendMethodNameAction.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/IMethodUserInfoProvider.h"
#include "kincore/MethodUserInfo.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/driver/SendMethodName.h"
#include "tlx60/protocol/QueryMethodNames.h"
#include "tlx60/protocol/TLX60Strings.h"

#include <algorithm>

namespace TLX60 {

namespace {

namespace sendmethodname {
constexpr unsigned kDisplayName = 1024;
constexpr unsigned kDescription = 1025;
constexpr unsigned kMsgTimeout = 244;
constexpr unsigned kMsgWrongReply = 245;
} // namespace sendmethodname
constexpr unsigned kNameLabel = 302;
constexpr unsigned kNameDescription = 303;
constexpr unsigned kDescriptionLabel = 304;
constexpr unsigned kDescriptionDescription = 305;
constexpr std::uint32_t kNameMaxLength = 30;
constexpr std::uint32_t kDescriptionMaxLength = 256;
// The keys are fixed lookup texts shared by refresh and outside callers. What the user reads comes
// from the string table instead, so changing a key breaks lookups and leaves the label as it was.
const std::wstring kNameKey = L"Method Name";
const std::wstring kDescriptionKey = L"Method Description";
namespace sendmethodname {
const std::wstring kMiscellaneous = L"Miscellaneous";
} // namespace sendmethodname

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction>
SendMethodNameAction::create(std::uint16_t methodNumber, KV_COMMON::IKinematicInstrument& instrument,
                             std::uint8_t elementIndex) {
    return std::make_shared<SendMethodNameAction>(ConstructionKey{}, methodNumber, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription SendMethodNameAction::actionDescription() {
    return describeAction(L"Method Name Action", sendmethodname::kDisplayName, sendmethodname::kDescription,
                          ORVANTA_CMN::ActionDescription::kConfigurationType);
}

SendMethodNameAction::SendMethodNameAction(ConstructionKey, std::uint16_t methodNumber,
                                           KV_COMMON::IKinematicInstrument& instrument,
                                           std::uint8_t elementIndex)
    : CommonConfigAction(actionDescription(), instrument,
                         ActionReplyCheck("TLX60::SendMethodNameAction", sendmethodname::kMsgTimeout,
                                          sendmethodname::kMsgWrongReply)),
      m_methodNumber(methodNumber), m_elementIndex(elementIndex) {
    // The parameters must exist before refresh runs: UpdateParameter passes over a key it can't
    // find, so in the opposite order both texts would stay empty.
    AssignConfigurableData();
    refresh();
}

void SendMethodNameAction::refresh() {
    const auto* provider = dynamic_cast<const KV_COMMON::IMethodUserInfoProvider*>(&Instrument());
    // An instrument that keeps no method user information leaves both parameters with the values
    // they already have.
    if (!provider)
        return;
    const KV_COMMON::MethodUserInfo info = provider->getMethodUserInfo(m_elementIndex, m_methodNumber);
    UpdateParameter(kNameKey, info.name);
    UpdateParameter(kDescriptionKey, info.description);
}

void SendMethodNameAction::classifications(std::vector<std::wstring>& out) const {
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    // Level 0 is enough to list both parameters, since AssignConfigurableData creates both at that
    // level.
    configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel0, m_elementIndex);
    for (const auto& description : listed) {
        // Keeps the order of first appearance and adds no text that is already in the caller's
        // list. The two parameters share one classification, so a call adds at most one entry.
        if (!description.classification.empty() &&
            std::find(out.begin(), out.end(), description.classification) == out.end())
            out.push_back(description.classification);
    }
}

void SendMethodNameAction::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                            const std::wstring&, ORVANTA_CMN::UserAccessLevel level,
                                            std::uint8_t) const {
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> parameters;
    for (const auto& [key, parameter] : m_ownParameters)
        parameters.push_back(parameter);
    // Sorting by id puts the name (0) ahead of the description (1). Ordered by key, "Method
    // Description" would come before "Method Name".
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const auto& left, const auto& right) { return left->id() < right->id(); });
    for (const auto& parameter : parameters) {
        if (parameter->userAccessLevel() <= level)
            out.push_back(parameter->itemDescription());
    }
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
SendMethodNameAction::getConfigParameter(const std::wstring& key, std::uint8_t) const {
    const auto found = m_ownParameters.find(key);
    // An unknown key gives null, which UpdateParameter relies on.
    return found == m_ownParameters.end() ? nullptr : found->second;
}

void SendMethodNameAction::LoadCommandVector() {
    if (!CommandVector().empty()) {
        // When the commands already exist they are kept and only the edited values are copied
        // again. The front one is the send command because it is pushed first below.
        CopyParametersInto(CommandVector().front());
        return;
    }
    const auto client = CommandClientFromThis();
    const auto send = SendMethodName::create(KinematicInstrument(), m_methodNumber, client);
    CopyParametersInto(send);
    CommandVector().push_back(send);
    // The query goes in behind the send command, so the names it reads back already include the
    // change.
    CommandVector().push_back(
        QueryMethodNames::create(Instrument().instrumentSignature().addressText, client));
}

void SendMethodNameAction::AssignConfigurableData() {
    const std::wstring caption = LoadTLX60String(kMiscellaneousCaption);
    // The ids 0 and 1 given here set the listing order. The length limits are 30 for the name and
    // 256 for the description.
    ORVANTA_CMN::AddWString(m_ownParameters, std::wstring(), 0, LoadTLX60String(kNameLabel),
                            LoadTLX60String(kNameDescription), kNameKey, sendmethodname::kMiscellaneous,
                            caption, kNameMaxLength, std::wstring(), ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddWString(m_ownParameters, std::wstring(), 1, LoadTLX60String(kDescriptionLabel),
                            LoadTLX60String(kDescriptionDescription), kDescriptionKey,
                            sendmethodname::kMiscellaneous, caption, kDescriptionMaxLength, std::wstring(),
                            ORVANTA_CMN::UserAccessLevel0);
}

void SendMethodNameAction::UpdateParameter(const std::wstring& name, const std::wstring& value) {
    if (const auto parameter = getConfigParameter(name, m_elementIndex))
        parameter->setValue(value, false);
}

} // namespace TLX60
