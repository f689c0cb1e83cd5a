#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Asks a bath's module to transfer its stored data to the instrument's main board. Line: "CRB" and
// the bath given to create (not the context); answered by the status reply.
class ORVANTA_EXPORT RequestBathInfo : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<RequestBathInfo> create(ORVANTA_CMN::IInstrument& instrument, std::uint8_t bath,
                                                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    RequestBathInfo(const std::wstring& addressText, std::uint8_t bath,
                    std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    const std::uint8_t m_bath;
};

} // namespace TLX60
