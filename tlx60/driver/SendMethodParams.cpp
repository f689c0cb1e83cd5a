/*
 * Gives the command a method model of its own and enters that model's parameters in the command's
 * map under their keys. The constructor works in a fixed order: create the model, add the
 * element's boards, list the parameters, then fetch each one by key. commandText() reads the
 * values back from the map while the parameter block is built, and sends the block behind the
 * element and the method number.
 */
#include "tlx60/driver/SendMethodParams.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/driver/IMicroBoardsInfoProvider.h"
#include "tlx60/driver/MethodParameterBlock.h"
#include "tlx60/model/MethodModel.h"
#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/HexFields.h"

#include <vector>

namespace TLX60 {

std::shared_ptr<SendMethodParams>
SendMethodParams::create(KV_COMMON::IKinematicInstrument& instrument, std::uint16_t methodNumber,
                         std::uint8_t element, std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SendMethodParams>(
        new SendMethodParams(instrument, methodNumber, element, std::move(client)));
}

SendMethodParams::SendMethodParams(KV_COMMON::IKinematicInstrument& instrument, std::uint16_t methodNumber,
                                   std::uint8_t element, std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"MP", std::move(client)),
      m_instrument(instrument), m_methodNumber(methodNumber),
      m_model(MethodModel::create(instrument.instrumentSignature().firmwareVersion, MethodModel::kAllBulbs)) {
    // The boards first: listing the parameters fits their ranges and names to the boards.
    if (const auto* boards = dynamic_cast<const ORVANTA_CMN::IMicroBoardsInfoProvider*>(&instrument)) {
        // Indexes run from 0 until the first empty result, so boards at 0 and 1 with nothing at 2
        // add two boards. An instrument without the board interface skips the loop, and the model
        // stays without boards.
        for (std::size_t index = 0;; ++index) {
            const std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> board =
                boards->getMicroBoardInfo(index, element);
            if (!board)
                break;
            m_model->addMicroBoard(board->boardName(), board);
        }
    }
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    m_model->configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const ORVANTA_CMN::ItemDescription& description : listed) {
        // An entry that is listed but yields no parameter object is passed over, so no null
        // pointer enters the map.
        if (std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter =
                m_model->getConfigParameter(description.key, 0))
            parameters()[description.key] = std::move(parameter);
    }
}

SendMethodParams::~SendMethodParams() = default;

std::wstring SendMethodParams::commandText() {
    // No bulb count or tube flag is passed here, unlike in SendTestMethodParams, so the stored
    // method is not cut down to the tube now in the element.
    const ParameterBlock block =
        MethodParameterBlock::build(BlockParameterReader(*this, commandType(), false),
                                    m_instrument.instrumentSignature().firmwareVersion);
    std::wstring field;
    // May differ from the element given at creation, which only chose the boards; the parameter
    // ranges do not follow the context.
    AppendHexByte(field, ElementByte());
    AppendHexWord(field, m_methodNumber);
    block.appendHex(field);
    return FormatCommand(L"CMP", field);
}

} // namespace TLX60
