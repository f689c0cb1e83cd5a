#pragma once

#include "framework/IMicroBoardInfo.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace TLX60 {

// One micro board of a TLX62 bath as the board information reply reports it. Immutable, so it may be
// shared between threads.
class ORVANTA_EXPORT MicroBoardInfo : public ORVANTA_CMN::IMicroBoardInfo {
public:
    static constexpr std::uint16_t kMainMicroBoard = 0;
    static constexpr std::uint16_t kMotorControlBoard = 1;
    static constexpr std::uint16_t kValveControlBoard = 2;

    // Board names by kind; they double as the keys by which method models keep boards.
    static constexpr const wchar_t* kMainMicroBoardName = L"Main Micro Board";
    static constexpr const wchar_t* kMotorControlBoardName = L"Motor Control Board";
    static constexpr const wchar_t* kValveControlBoardName = L"Valve Control Board";
    static constexpr const wchar_t* kUnidentifiedBoardName = L"UnIdentified";

    // revision: the first character in the high byte, the second in the low byte;
    // firmwareVersion: in hundredths (109 is 1.09).
    MicroBoardInfo(std::uint16_t kind, std::uint16_t revision, std::uint16_t firmwareVersion,
                   std::uint16_t options);
    ~MicroBoardInfo() override;

    std::wstring boardName() const override;
    std::wstring revision() const override;
    // Two decimals, full stop as separator ("1.09").
    std::wstring firmwareVersion() const override;
    // Decimal.
    std::wstring options() const override;

    std::uint16_t kind() const { return m_kind; }
    // In units, 1.09 for 109.
    double firmwareVersionNumber() const { return m_firmwareVersion / 100.0; }

private:
    std::uint16_t m_kind;
    std::uint16_t m_revision;
    std::uint16_t m_firmwareVersion;
    std::uint16_t m_options;
};

} // namespace TLX60
