#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Stores the temperature offset of the element's bath. Line: "CTO", the element byte, "Temperature
// Offset" in thousandths of a degree, truncated toward zero, as signed 32 bits; answered by the status
// reply.
class ORVANTA_EXPORT SetBathTempOffset : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<SetBathTempOffset> create(ORVANTA_CMN::IInstrument& instrument,
                                                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SetBathTempOffset(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
