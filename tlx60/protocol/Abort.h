#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TLX60 {

// Stops what an element does. Line: "CAB" and the element given to the constructor (0 and 1 the
// baths, kWholeInstrument the instrument), not the context; answered by the status reply.
class ORVANTA_EXPORT Abort : public KV_COMMON::CommonKVCommand {
public:
    static constexpr std::uint8_t kWholeInstrument = 2;

    Abort(const std::wstring& addressText, std::uint8_t element,
          std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    const std::uint8_t m_element;
};

} // namespace TLX60
