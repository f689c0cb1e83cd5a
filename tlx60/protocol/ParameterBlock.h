#pragma once

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TLX60 {

// The byte image of one zero-filled fixed record of a parameter-block command: fields are stored at
// their offsets, least significant byte first, and the record goes on the line as two upper-case hex
// digits per byte. Bytes no field sets stay 0. A value that does not fit its field is refused, never
// cut: every put throws HVXCMN::HVXInvalidArgumentException for a value or an offset that does not fit.
class ORVANTA_EXPORT ParameterBlock {
public:
    explicit ParameterBlock(std::size_t size);

    void putUnsigned(std::size_t offset, std::uint64_t value, std::size_t width);
    // Two's complement.
    void putSigned(std::size_t offset, std::int64_t value, std::size_t width);
    // IEEE 754 single and double precision.
    void putFloat(std::size_t offset, float value);
    void putDouble(std::size_t offset, double value);
    // The text as UTF-16 code units, each least significant byte first, padded with zero code units
    // to exactly codeUnits; a text needing more code units is refused.
    void putLittleEndianText(std::size_t offset, const std::wstring& text, std::size_t codeUnits);

    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    void appendHex(std::wstring& text) const;

private:
    void checkField(std::size_t offset, std::size_t width) const;
    void store(std::size_t offset, std::uint64_t value, std::size_t width);

    std::vector<std::uint8_t> m_bytes;
};

} // namespace TLX60
