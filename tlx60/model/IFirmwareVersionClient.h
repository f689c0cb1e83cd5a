#pragma once

#include "framework/IMicroBoardInfo.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace TLX60 {

// Takes the micro-board records of an instrument by board name, for parameters that depend on the
// boards' firmware and revisions.
class ORVANTA_EXPORT IFirmwareVersionClient {
public:
    virtual ~IFirmwareVersionClient() = default;
    // Replaces an earlier record of the same name.
    virtual void addMicroBoard(const std::wstring& boardName,
                               std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> board) = 0;
    // Empty when no board of that name is known.
    virtual std::wstring microBoardRevision(const std::wstring& boardName) const = 0;
    virtual std::wstring microBoardOptions(const std::wstring& boardName) const = 0;
    // In units (1.09); 0 when no board of that name is known.
    virtual double microBoardFirmwareVersion(const std::wstring& boardName) const = 0;
};

} // namespace TLX60
