/*
 * Compares two firmware versions of a board and, when the main board has crossed the percentage
 * version, puts default overdraw values into the bath's stored test methods. The caller reads
 * firmwareVersion before and after the inventory refresh and passes both results to
 * upgradeIfNeeded, which keeps neither. Failures while rewriting end here, in the log and a false
 * result.
 */
#include "tlx60/emulator/FirmwareUpgradeCheck.h"

#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <list>

namespace E_TLX62 {

namespace {

// The three bulbs' sample-pull overdraw values in the restricted parameters, and their defaults
// as percentages.
constexpr std::size_t kOverdrawOffset = 13;
constexpr std::uint8_t kDefaultOverdraw[] = {100, 20, 0};

} // namespace

FirmwareUpgradeCheck::FirmwareUpgradeCheck(std::int32_t bath, std::uint32_t boardType,
                                           std::shared_ptr<ModelKey> key)
    : m_model(std::move(key)), m_bath(bath), m_boardType(boardType) {}

std::uint16_t FirmwareUpgradeCheck::firmwareVersion() {
    std::list<std::shared_ptr<BoardInfo>> boards;
    if (!m_model.getMicroBoards(boards, m_bath))
        return 0;
    for (const std::shared_ptr<BoardInfo>& board : boards) {
        if (board->boardType == m_boardType)
            return board->firmwareVersion;
    }
    return 0;
}

bool FirmwareUpgradeCheck::upgradeIfNeeded(std::uint16_t oldVersion, std::uint16_t newVersion) {
    // Only a crossing counts: 114 to 115 rewrites, while 115 to 116 and 110 to 114 do not.
    if (m_boardType != kMainBoard || oldVersion >= kPercentageFirmware || newVersion < kPercentageFirmware)
        return false;
    // Methods rewritten before a failure stay rewritten; the rest keep their values.
    try {
        rewriteTestMethods();
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        return false;
    } catch (const std::exception& exception) {
        // Other exceptions are wrapped so that they reach the same logger with a level and a note
        // of where they arose.
        HVXCMN::HVXArchiveException wrapped(
            std::string("E_TLX62::FirmwareUpgradeCheck - rewriting the test methods failed: ") +
            exception.what());
        wrapped << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(wrapped);
        return false;
    }
    return true;
}

void FirmwareUpgradeCheck::rewriteTestMethods() {
    std::list<std::uint16_t> methods;
    m_model.listTestMethods(m_bath, methods);
    for (const std::uint16_t number : methods) {
        TestMethodRecord method{};
        if (!m_model.getTestMethod(method, m_bath, number))
            continue;
        // Only three entries change, 13 to 15, which get 100, 20 and 0; the rest of the record is
        // written back as read.
        for (std::size_t bulb = 0; bulb < std::size(kDefaultOverdraw); ++bulb)
            method.restrictedParams[kOverdrawOffset + bulb] = kDefaultOverdraw[bulb];
        m_model.setTestMethod(m_bath, number, method);
    }
}

} // namespace E_TLX62
