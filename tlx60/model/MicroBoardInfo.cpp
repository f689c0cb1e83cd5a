#include "tlx60/model/MicroBoardInfo.h"

#include "utilities/StringUtilities.h"

#include <locale>

namespace TLX60 {

MicroBoardInfo::MicroBoardInfo(std::uint16_t kind, std::uint16_t revision, std::uint16_t firmwareVersion,
                               std::uint16_t options)
    : m_kind(kind), m_revision(revision), m_firmwareVersion(firmwareVersion), m_options(options) {}

MicroBoardInfo::~MicroBoardInfo() = default;

std::wstring MicroBoardInfo::boardName() const {
    switch (m_kind) {
    case kMainMicroBoard:
        return kMainMicroBoardName;
    case kMotorControlBoard:
        return kMotorControlBoardName;
    case kValveControlBoard:
        return kValveControlBoardName;
    default:
        return kUnidentifiedBoardName;
    }
}

std::wstring MicroBoardInfo::revision() const {
    return {wchar_t(m_revision >> 8), wchar_t(m_revision & 0xFF)};
}

std::wstring MicroBoardInfo::firmwareVersion() const {
    std::wstring text;
    HVXCMN::FormatStringW(text, L"%.2f", &std::locale::classic(), firmwareVersionNumber());
    return text;
}

std::wstring MicroBoardInfo::options() const {
    return std::to_wstring(m_options);
}

} // namespace TLX60
