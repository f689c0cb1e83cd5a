#pragma once

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TLX60 {

// The bytes of a parameter reply, read as the firmware lays its records out in memory: multi-byte
// fields least significant byte first, signed fields in two's complement, IEEE 754 floating point.
// The digits are read two per byte, high digit first, from the low 8 bits of each character; a
// character that is no protocol digit counts as nibble 0xF when it is the high digit and makes the
// whole byte 0xFF when it is the low one. A half byte at the end is not read.
//
// Every read is checked against the record's size: a field past the end throws
// HVXCMN::HVXConversionException naming the reply and the field, so a short reply is refused
// instead of being read beyond its end.
class ORVANTA_EXPORT ReplyRecord {
public:
    // what names the record in messages ("QPU bath 1").
    ReplyRecord(std::wstring_view digits, std::string what);

    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    std::uint8_t u8(std::size_t offset) const;
    bool boolean(std::size_t offset) const;
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    std::int32_t s32(std::size_t offset) const;
    float f32(std::size_t offset) const;
    double f64(std::size_t offset) const;
    // Little-endian UTF-16 code units from offset, up to the first NUL or the end of the field.
    std::wstring utf16(std::size_t offset, std::size_t fieldBytes) const;
    // One character per byte, of the same value.
    std::wstring text(std::size_t offset, std::size_t length) const;
    // Big-endian UTF-16 from offset to the end of the record, as the instrument keeps the texts that
    // the host's text commands ("ID", "PN", "MN") write. Throws HVXCMN::HVXConversionException when
    // the bytes are not UTF-16.
    std::wstring wideText(std::size_t offset) const;

    // Throws unless bytes [offset, offset + length) lie inside the record.
    void require(std::size_t offset, std::size_t length) const;

private:
    std::uint64_t little(std::size_t offset, std::size_t length) const;

    std::vector<std::uint8_t> m_bytes;
    std::string m_what;
};

} // namespace TLX60
