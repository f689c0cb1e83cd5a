#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IConfigParameter;
class IConfigurable;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Reads the values a parameter-block command sends from a parameter set, each by name from the item
// of the stated kind. A missing parameter, or one of another kind, is refused rather than sent as 0:
// every read throws HVXCMN::HVXInvalidArgumentException naming the command and the parameter.
// With checkRanges, a value outside the range its acceptable values give (UI type range), or a text
// longer than its maximum length, is refused as well; the InRange reads always check.
// The source must outlive the reader; used on the thread that builds the line.
class ORVANTA_EXPORT BlockParameterReader {
public:
    // owner: the command's code for the messages ("PW").
    BlockParameterReader(const ORVANTA_CMN::IConfigurable& source, std::wstring owner, bool checkRanges);

    std::uint8_t uint8(const std::wstring& name) const;
    // 16-bit items, including the choices kept as 16-bit codes (units, preheat type, drop criteria
    // mode, tube type).
    std::uint16_t uint16(const std::wstring& name) const;
    std::uint32_t uint32(const std::wstring& name) const;
    bool boolean(const std::wstring& name) const;
    float single(const std::wstring& name) const;
    double real(const std::wstring& name) const;
    std::wstring text(const std::wstring& name) const;

    std::uint16_t uint16InRange(const std::wstring& name) const;
    double realInRange(const std::wstring& name) const;
    // Checked against the given limits instead of the item's own.
    double realBetween(const std::wstring& name, double lowest, double highest) const;

private:
    template <class Value> Value read(const std::wstring& name, bool checkRange) const;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> find(const std::wstring& name) const;
    void refuse(const std::wstring& name, const std::string& why) const;
    void checkLimits(const ORVANTA_CMN::IConfigParameter& parameter, double value) const;
    void checkLength(const ORVANTA_CMN::IConfigParameter& parameter, const std::wstring& value) const;

    const ORVANTA_CMN::IConfigurable& m_source;
    const std::wstring m_owner;
    const bool m_checkRanges;
};

} // namespace TLX60
