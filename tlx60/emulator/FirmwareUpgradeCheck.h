#pragma once

#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/ModelKey.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Watches one board of a bath across a refresh of the board inventory: main-board firmware from
// version 115 on reads the sample-pull overdraw values of the test methods as percentages instead
// of times, so stored methods get the defaults when the firmware crosses that version.
// Used on the emulator thread by the procedure that holds it.
class ORVANTA_EXPORT FirmwareUpgradeCheck {
public:
    static constexpr std::uint32_t kMainBoard = 0;
    static constexpr std::uint16_t kPercentageFirmware = 115;

    FirmwareUpgradeCheck(std::int32_t bath, std::uint32_t boardType, std::shared_ptr<ModelKey> key);

    // The stored firmware version of the first board of the checked type; 0 when none is stored.
    std::uint16_t firmwareVersion();
    // Rewrites the overdraw values of the bath's readable test methods when the main board went from
    // below 115 to 115 or more; true when it did. A failed rewrite is logged and answers false.
    bool upgradeIfNeeded(std::uint16_t oldVersion, std::uint16_t newVersion);

private:
    void rewriteTestMethods();

    Model m_model;
    const std::int32_t m_bath;
    const std::uint32_t m_boardType;
};

} // namespace E_TLX62
