#pragma once

#include "framework/IMicroBoardInfo.h"
#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {

// The micro boards of an instrument's elements (baths), as the last board information reply gave
// them; found on an instrument by dynamic cast. Any thread.
class ORVANTA_EXPORT IMicroBoardsInfoProvider {
public:
    virtual ~IMicroBoardsInfoProvider() = default;
    // The element's board at that index in reply order; empty past the last board or for an element
    // that is not one of the instrument's. Walk index 0, 1, 2 ... until empty.
    virtual std::shared_ptr<const IMicroBoardInfo> getMicroBoardInfo(std::size_t index,
                                                                     std::uint8_t element) const = 0;
    // In units (1.19); 0 when there is no such board.
    virtual double getMicroBoardFirmwareVersion(std::size_t index, std::uint8_t element) const = 0;
    // The first board of the element with that name ("Main Micro Board"); 0 when none has it.
    virtual double getMicroBoardFirmwareVersion(const std::wstring& boardName,
                                                std::uint8_t element) const = 0;
};

} // namespace ORVANTA_CMN
