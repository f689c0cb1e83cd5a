#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Clears the temperature offset of the element's bath. Line: "CCO" and the element byte; answered by the
// status reply.
class ORVANTA_EXPORT ClearBathTempOffset : public KV_COMMON::CommonKVCommand {
public:
    static std::shared_ptr<ClearBathTempOffset> create(ORVANTA_CMN::IInstrument& instrument,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    ClearBathTempOffset(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
