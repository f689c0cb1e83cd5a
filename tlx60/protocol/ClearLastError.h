#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Clears the instrument's last error so that the next status does not report it again.
// Line: "CCE" with no parameters; answered by the status reply.
class ORVANTA_EXPORT ClearLastError : public KV_COMMON::CommonKVCommand {
public:
    ClearLastError(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
};

} // namespace TLX60
