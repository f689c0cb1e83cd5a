/*
 * Sends parameters that belong to another object, the source, cut down to the tube in the element.
 * SetParameterSource() fills the command's map from the source; the constructor goes through it
 * too, so a first source and a later one are taken over alike. commandText() reads the map when a
 * line is built and asks the kinematic instrument for the element's sensors and tube type.
 */
#include "tlx60/driver/SendTestMethodParams.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/driver/ElementTubeType.h"
#include "tlx60/driver/MethodParameterBlock.h"
#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/HexFields.h"
#include "utilities/HVXException.h"

#include <vector>

namespace TLX60 {

std::shared_ptr<SendTestMethodParams>
SendTestMethodParams::create(ORVANTA_CMN::IInstrument& instrument, KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                             std::shared_ptr<ORVANTA_CMN::IConfigurable> source,
                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SendTestMethodParams>(
        new SendTestMethodParams(instrument, tubeTypes, std::move(source), std::move(client)));
}

SendTestMethodParams::SendTestMethodParams(ORVANTA_CMN::IInstrument& instrument,
                                           KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                                           std::shared_ptr<ORVANTA_CMN::IConfigurable> source,
                                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"SM", std::move(client)),
      m_instrument(instrument),
      m_kinematicInstrument(dynamic_cast<KV_COMMON::IKinematicInstrument*>(&instrument)),
      m_tubeTypes(tubeTypes) {
    SetParameterSource(std::move(source));
}

void SendTestMethodParams::SetParameterSource(std::shared_ptr<ORVANTA_CMN::IConfigurable> source) {
    // Sharing ownership keeps the source alive for as long as the command uses it.
    m_source = std::move(source);
    // Done before the test for an empty source, so that nothing of the former source stays behind.
    // Without it, keys that the new source lacks would keep their old parameters.
    parameters().clear();
    if (!m_source)
        return;
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    m_source->configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const ORVANTA_CMN::ItemDescription& description : listed) {
        // Entries without a parameter object are left out, so the map holds no null pointers.
        if (std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter =
                m_source->getConfigParameter(description.key, 0))
            parameters()[description.key] = std::move(parameter);
    }
}

std::wstring SendTestMethodParams::commandText() {
    // The constructor's cast gives null for an instrument that is not a kinematic one. Creation
    // still succeeds then, and the refusal comes only here.
    if (!m_kinematicInstrument)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::SendTestMethodParams : the instrument cannot tell the element's tube."));
    // Read once, because the sensor count, the tube type and the element byte must all belong to
    // the same element.
    const std::uint8_t element = ElementByte();
    // A tube with n sensors has n - 1 bulbs; 0 sensors wraps to 255 bulbs, so every field is sent.
    const auto numBulbs = std::uint8_t(m_kinematicInstrument->numTubeSensors(element) - 1);
    // The bulb count and the tube flag decide which fields are filled. With 3 sensors numBulbs is
    // 2, so the fields of a third bulb stay 0.
    const ParameterBlock block = MethodParameterBlock::build(
        BlockParameterReader(*this, commandType(), false), m_instrument.instrumentSignature().firmwareVersion,
        numBulbs, ElementTubeType::isVeltra(*m_kinematicInstrument, element, m_tubeTypes));
    std::wstring field;
    AppendHexByte(field, element);
    block.appendHex(field);
    return FormatCommand(L"CSM", field);
}

} // namespace TLX60
