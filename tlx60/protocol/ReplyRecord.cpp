/*
 * Decodes the digits of a reply once, in the constructor, and then serves typed reads at byte
 * offsets from that buffer. Integer and floating-point reads go through little(), which checks the
 * range and assembles the bytes; the signed and floating readers only reinterpret the resulting
 * bits. The text readers call require() themselves and differ in how they map bytes to characters.
 */
#include "tlx60/protocol/ReplyRecord.h"

#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <bit>
#include <stdexcept>
#include <utility>

namespace TLX60 {

ReplyRecord::ReplyRecord(std::wstring_view digits, std::string what) : m_what(std::move(what)) {
    // An odd last digit is cut off before decoding: five digits become four, which give two bytes.
    std::string hex =
        HVXCMN::WStringToString(std::wstring(digits.substr(0, digits.size() - digits.size() % 2)));
    std::string bytes;
    HVXCMN::ASCIIHexToString(hex, bytes);
    m_bytes.assign(bytes.begin(), bytes.end());
}

void ReplyRecord::require(std::size_t offset, std::size_t length) const {
    // Written as a subtraction because offset + length could wrap around and pass; the first test
    // keeps the subtraction from going below zero. With 10 bytes, offset 8 and length 4, 4 > 2
    // throws, while offset 10 with length 0 is accepted.
    if (offset > m_bytes.size() || length > m_bytes.size() - offset)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
            "TLX60::ReplyRecord : " + m_what + " has " + std::to_string(m_bytes.size()) +
            " bytes, a field at " + std::to_string(offset) + " needs " + std::to_string(length) + "."));
}

std::uint64_t ReplyRecord::little(std::size_t offset, std::size_t length) const {
    require(offset, length);
    std::uint64_t value = 0;
    // Runs from the last byte down, so the bytes 34 12 give 0x12 and then 0x1234. The length must
    // not exceed 8, or the high bytes are shifted out.
    for (std::size_t i = length; i-- > 0;)
        value = value << 8 | m_bytes[offset + i];
    return value;
}

std::uint8_t ReplyRecord::u8(std::size_t offset) const {
    return std::uint8_t(little(offset, 1));
}

bool ReplyRecord::boolean(std::size_t offset) const {
    return u8(offset) != 0;
}

std::uint16_t ReplyRecord::u16(std::size_t offset) const {
    return std::uint16_t(little(offset, 2));
}

std::uint32_t ReplyRecord::u32(std::size_t offset) const {
    return std::uint32_t(little(offset, 4));
}

std::int32_t ReplyRecord::s32(std::size_t offset) const {
    // Keeps the bits as they are: FF FF FF FF reads as -1.
    return std::bit_cast<std::int32_t>(u32(offset));
}

float ReplyRecord::f32(std::size_t offset) const {
    return std::bit_cast<float>(u32(offset));
}

double ReplyRecord::f64(std::size_t offset) const {
    return std::bit_cast<double>(little(offset, 8));
}

std::wstring ReplyRecord::utf16(std::size_t offset, std::size_t fieldBytes) const {
    require(offset, fieldBytes);
    std::wstring text;
    const auto unitAt = [&](std::size_t i) {
        return char32_t(m_bytes[offset + i] | m_bytes[offset + i + 1] << 8);
    };
    // unitAt does no checking of its own; the bound i + 1 keeps it inside the field verified above
    // and skips an odd last byte.
    for (std::size_t i = 0; i + 1 < fieldBytes; i += 2) {
        char32_t unit = unitAt(i);
        if (unit == 0)
            break;
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. A surrogate without its partner in the field is kept as a unit by itself.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < fieldBytes) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        text.push_back(wchar_t(unit));
    }
    return text;
}

std::wstring ReplyRecord::text(std::size_t offset, std::size_t length) const {
    require(offset, length);
    return std::wstring(m_bytes.begin() + std::ptrdiff_t(offset),
                        m_bytes.begin() + std::ptrdiff_t(offset + length));
}

std::wstring ReplyRecord::wideText(std::size_t offset) const {
    // Length 0 allows an offset equal to the size, and refuses larger ones before they are used to
    // form an iterator.
    require(offset, 0);
    try {
        return HVXCMN::BytesToWString(std::vector<std::uint8_t>(m_bytes.begin() + std::ptrdiff_t(offset), m_bytes.end()));
    } catch (const std::range_error&) {
        // Turns the conversion failure into the exception type the other reads throw, with the
        // original nested inside.
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException("TLX60::ReplyRecord : the text of " + m_what +
                                                             " is not UTF-16.")
                              << HVXCMN::tagNestedException(boost::current_exception()));
    }
}

} // namespace TLX60
