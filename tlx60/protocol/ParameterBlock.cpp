/*
 * Keeps a record of fixed size as bytes, fills it field by field and writes it out as hex digits.
 * Each put first checks that the field lies in the record, then that the value fits the field, and
 * only then changes bytes, so a refused put leaves the record as it was. Fields may be set in any
 * order, and where they overlap the later put wins.
 */
#include "tlx60/protocol/ParameterBlock.h"

#include "tlx60/protocol/HexFields.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <bit>
#include <stdexcept>

namespace TLX60 {

namespace {
constexpr std::size_t kMaxWidth = 8;
}

ParameterBlock::ParameterBlock(std::size_t size) : m_bytes(size, 0) {}

// The offset is compared before the subtraction so that the unsigned difference cannot wrap. In a
// record of 26 bytes a 2-byte field fits at offset 24, but not at 25, where one byte is left.
void ParameterBlock::checkField(std::size_t offset, std::size_t width) const {
    if (width == 0 || offset > m_bytes.size() || m_bytes.size() - offset < width)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::ParameterBlock : a field of " + std::to_string(width) + " byte(s) at offset " +
            std::to_string(offset) + " does not fit a record of " + std::to_string(m_bytes.size()) +
            " bytes."));
}

// Does no checks of its own: callers must have run checkField() and made sure that the value fits.
void ParameterBlock::store(std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        m_bytes[offset + i] = std::uint8_t(value & 0xFF);
        value >>= 8;
    }
}

void ParameterBlock::putUnsigned(std::size_t offset, std::uint64_t value, std::size_t width) {
    checkField(offset, width);
    // A width above 8 is refused even when the record has room for it. The shift is skipped for
    // width 8, where it would be undefined and every value fits. 300 in one byte is refused
    // because 300 >> 8 is 1.
    if (width > kMaxWidth || (width < kMaxWidth && value >> (8 * width) != 0))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::ParameterBlock : " + std::to_string(value) + " does not fit the " +
            std::to_string(width) + "-byte field at offset " + std::to_string(offset) + "."));
    store(offset, value, width);
}

void ParameterBlock::putSigned(std::size_t offset, std::int64_t value, std::size_t width) {
    checkField(offset, width);
    if (width > kMaxWidth)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("TLX60::ParameterBlock : field too wide."));
    if (width < kMaxWidth) {
        // For two bytes the limit is 1 << 15 = 32768, so -32768 to 32767 are accepted.
        const std::int64_t limit = std::int64_t(1) << (8 * width - 1);
        if (value < -limit || value >= limit)
            BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
                "TLX60::ParameterBlock : " + std::to_string(value) + " does not fit the signed " +
                std::to_string(width) + "-byte field at offset " + std::to_string(offset) + "."));
    }
    store(offset, std::uint64_t(value), width);
}

void ParameterBlock::putFloat(std::size_t offset, float value) {
    checkField(offset, sizeof value);
    // Copies the bit pattern, not the rounded number: 1.0f is 0x3F800000 and is stored as 00 00 80
    // 3F.
    store(offset, std::bit_cast<std::uint32_t>(value), sizeof value);
}

void ParameterBlock::putDouble(std::size_t offset, double value) {
    checkField(offset, sizeof value);
    store(offset, std::bit_cast<std::uint64_t>(value), sizeof value);
}

void ParameterBlock::putLittleEndianText(std::size_t offset, const std::wstring& text,
                                         std::size_t codeUnits) {
    // The full field must lie in the record, however short the text is. A field of zero code units
    // is refused too, even for an empty text.
    checkField(offset, 2 * codeUnits);
    std::vector<std::uint8_t> bigEndian;
    try {
        bigEndian = HVXCMN::WStringToBytes(text);
    } catch (const std::range_error&) {
        BOOST_THROW_EXCEPTION(
            HVXCMN::HVXInvalidArgumentException("TLX60::ParameterBlock : the text is not valid Unicode.")
            << HVXCMN::tagNestedException(boost::current_exception()));
    }
    if (bigEndian.size() > 2 * codeUnits)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::ParameterBlock : a text of " + std::to_string(bigEndian.size() / 2) +
            " UTF-16 code units does not fit a field of " + std::to_string(codeUnits) + "."));
    // The whole field is cleared first, so a short text written over a longer one leaves none of
    // the old characters behind.
    for (std::size_t i = 0; i < 2 * codeUnits; ++i)
        m_bytes[offset + i] = 0;
    // Swaps the two bytes of each code unit, since the converted text has the high byte first: "A"
    // arrives as 00 41 and is stored as 41 00.
    for (std::size_t i = 0; i + 1 < bigEndian.size(); i += 2) {
        m_bytes[offset + i] = bigEndian[i + 1];
        m_bytes[offset + i + 1] = bigEndian[i];
    }
}

// Adds to whatever the string already holds, so other fields can be put in front of the record.
void ParameterBlock::appendHex(std::wstring& text) const {
    text.reserve(text.size() + 2 * m_bytes.size());
    for (std::uint8_t byte : m_bytes)
        AppendHexByte(text, byte);
}

} // namespace TLX60
