#pragma once

#include "framework/IMicroBoardInfo.h"
#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TLX60 {

// The 16-bit option word of one TLX62 element as the board information reply gives it. Bit 1 is
// set when the element's preheat and heater options cannot be used; the other bits are the
// firmware's.
using MicroControllerOptions = std::uint16_t;

// One micro board of a TLX62 bath as the board information reply ("QBI") reports it. Immutable, so it
// may be shared between threads.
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

    // Bytes of one board record in the reply, and the firmware (in hundredths) below which a first
    // board leaves the element without its preheat and heater options.
    static constexpr std::size_t kRecordBytes = 8;
    static constexpr std::uint16_t kOptionsCapableFirmware = 119;
    static constexpr MicroControllerOptions kOptionsUnavailable = 0x0002;

    // What one element's part of a "QBI" reply holds. options is empty when the firmware sends no
    // option word (1.08 and below): the element's word is then left as it was.
    struct ElementBoards {
        std::vector<std::shared_ptr<const MicroBoardInfo>> boards;
        std::optional<MicroControllerOptions> options;
    };

    // revision: the first character in the high byte, the second in the low byte;
    // firmwareVersion: in hundredths (109 is 1.09); serialNumber: the board's number, reported by
    // both options() and serialNumber().
    MicroBoardInfo(std::uint16_t kind, std::uint16_t revision, std::uint16_t firmwareVersion,
                   std::uint16_t serialNumber);
    ~MicroBoardInfo() override;

    // The text after "QBI": per element (element 0 first), the option word when firmwareVersion is
    // above 1.08, the board count and the 8-byte board records. The option word is returned with bit
    // 1 set when the element reported no board or its first board's firmware is below 1.19. The whole
    // text is checked before anything is returned, so a caller can replace its lists in one step:
    // throws HVXCMN::HVXConversionException when a field is not upper-case hex digits, when the counts
    // run past the end of the text or when text is left over.
    static std::vector<ElementBoards> parseMicroBoardInfo(std::wstring_view text, double firmwareVersion,
                                                          std::size_t elementCount = 2);
    // One 16-digit board record. Throws HVXCMN::HVXConversionException for anything else.
    static std::shared_ptr<const MicroBoardInfo> fromRecord(std::wstring_view digits);

    std::wstring boardName() const override;
    std::wstring revision() const override;
    // Two decimals, full stop as separator ("1.09"), whatever the locale: method models read it back.
    std::wstring firmwareVersion() const override;
    // The serial number in plain decimal digits.
    std::wstring options() const override;

    // The texts the board information view shows.
    std::wstring boardType() const { return boardName(); }
    std::wstring boardRevision() const { return revision(); }
    // Plain decimal digits in every locale: a grouped 12,345 would read as another board.
    std::wstring serialNumber() const;

    std::uint16_t kind() const { return m_kind; }
    std::uint16_t revisionCode() const { return m_revision; }
    std::uint16_t firmwareVersionCode() const { return m_firmwareVersion; }
    std::uint16_t serialNumberValue() const { return m_serialNumber; }
    // In units, 1.09 for 109.
    double firmwareVersionNumber() const { return m_firmwareVersion / 100.0; }

private:
    std::uint16_t m_kind;
    std::uint16_t m_revision;
    std::uint16_t m_firmwareVersion;
    std::uint16_t m_serialNumber;
};

} // namespace TLX60
