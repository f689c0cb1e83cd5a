/*
 * Turns numbers and text into protocol hex digits and digits back into bytes. The appenders add to
 * the end of the caller's string, so a field is built by calling them in line order. Multi-byte
 * numbers share appendBytes(), which does no range check itself; the public functions check first,
 * or take a type that cannot be too wide. A refused value leaves the string as it was, since the
 * checks come before the first append.
 */
#include "tlx60/protocol/HexFields.h"

#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <stdexcept>

namespace TLX60 {

namespace {

constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
constexpr unsigned kMaxFieldBytes = 8;

// Zero has to be refused because the sign limit shifts by 8 * byteCount - 1, which would wrap for
// an unsigned 0. More than 8 bytes would exceed the 64-bit value.
void checkByteCount(unsigned byteCount) {
    if (byteCount == 0 || byteCount > kMaxFieldBytes)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::AppendHexValue() : a field holds 1 to 8 bytes, not " + std::to_string(byteCount) + "."));
}

void appendBytes(std::wstring& text, std::uint64_t value, unsigned byteCount) {
    for (unsigned i = 0; i < byteCount; ++i) {
        // The lowest byte goes out first and the shift brings down the next one, so 0x1234 is
        // appended as "34" and then "12".
        AppendHexByte(text, std::uint8_t(value & 0xFF));
        value >>= 8;
    }
}

// Expects a character that has already passed IsHexDigit(); any other gives a meaningless number.
// 'B' gives 11.
unsigned digitValue(wchar_t c) {
    return c <= L'9' ? unsigned(c - L'0') : unsigned(c - L'A' + 10);
}

} // namespace

void AppendHexByte(std::wstring& text, std::uint8_t value) {
    text.push_back(kDigits[value >> 4]);
    text.push_back(kDigits[value & 0x0F]);
}

void AppendHexWord(std::wstring& text, std::uint16_t value) {
    appendBytes(text, value, 2);
}

void AppendHexValue(std::wstring& text, std::uint64_t value, unsigned byteCount) {
    checkByteCount(byteCount);
    // The width is tested first because shifting a 64-bit value by 64 is undefined, and 8 bytes
    // hold every value anyway. For one byte, 255 >> 8 is 0 and passes, while 256 >> 8 is 1 and is
    // refused.
    if (byteCount < kMaxFieldBytes && value >> (8 * byteCount) != 0)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::AppendHexValue() : " + std::to_string(value) + " does not fit into " +
            std::to_string(byteCount) + " byte(s)."));
    appendBytes(text, value, byteCount);
}

void AppendHexSignedValue(std::wstring& text, std::int64_t value, unsigned byteCount) {
    checkByteCount(byteCount);
    if (byteCount < kMaxFieldBytes) {
        // For one byte the limit is 1 << 7 = 128, so -128 to 127 are accepted.
        const std::int64_t limit = std::int64_t(1) << (8 * byteCount - 1);
        if (value < -limit || value >= limit)
            BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
                "TLX60::AppendHexSignedValue() : " + std::to_string(value) + " does not fit into " +
                std::to_string(byteCount) + " signed byte(s)."));
    }
    // The conversion to unsigned yields the two's complement pattern, of which the low bytes are
    // sent: -2 in two bytes becomes "FEFF".
    appendBytes(text, std::uint64_t(value), byteCount);
}

void AppendHexText(std::wstring& text, const std::wstring& value) {
    std::vector<std::uint8_t> bytes;
    try {
        // The whole text is converted before the first digit is appended, so invalid text adds
        // nothing to the field.
        bytes = HVXCMN::WStringToBytes(value);
    } catch (const std::range_error&) {
        BOOST_THROW_EXCEPTION(
            HVXCMN::HVXConversionException("TLX60::AppendHexText() : the text is not valid Unicode.")
            << HVXCMN::tagNestedException(boost::current_exception()));
    }
    for (std::uint8_t byte : bytes)
        AppendHexByte(text, byte);
}

bool IsHexDigit(wchar_t c) { return HVXCMN::HexDigitValue(c) >= 0; }

bool IsHexByteText(std::wstring_view digits) {
    if (digits.size() % 2 != 0)
        return false;
    for (wchar_t c : digits)
        if (!IsHexDigit(c))
            return false;
    return true;
}

std::vector<std::uint8_t> DecodeHexBytes(std::wstring_view digits) {
    // Digits are checked before the length, so "12G" is reported as a bad character 2 and not as
    // an odd number of digits.
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (!IsHexDigit(digits[i]))
            BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
                "TLX60::DecodeHexBytes() : character " + std::to_string(i) + " is not a hexadecimal digit."));
    if (digits.size() % 2 != 0)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
            "TLX60::DecodeHexBytes() : odd number of digits (" + std::to_string(digits.size()) + ")."));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    // The steps of two rely on the even length checked above. "3F" becomes 3 << 4 | 15 = 63.
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(std::uint8_t(digitValue(digits[i]) << 4 | digitValue(digits[i + 1])));
    return bytes;
}

} // namespace TLX60
