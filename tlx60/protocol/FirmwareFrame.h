#pragma once

// The two line shapes of the TLX60 firmware protocol, built and checked without any port.
//
// Host line: "/" + address character + "C" (command) or "Q" (query) + two-letter code + parameter
// field (protocol hex digits, see HexFields.h) + CR.
// Reply frame: "-" + address character + reply text + CR. A reply text is "Q", a two-letter code and
// the data as protocol hex digits, two per byte ("QST" and the status record for every command).

#include "platform/system/Export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace TLX60 {

constexpr wchar_t kHostLineStart = L'/';
constexpr wchar_t kReplyFrameStart = L'-';
constexpr wchar_t kLineEnd = L'\r';
constexpr wchar_t kCommandKind = L'C';
constexpr wchar_t kQueryKind = L'Q';
// "Q" and the two-letter code that open every reply text.
constexpr std::size_t kReplyCodeLength = 3;

// Throws HVXCMN::HVXInvalidArgumentException unless the address text is one character "0"-"9" or
// "A"-"F", kindAndCode is "C" or "Q" followed by two capital letters, and the field is an even run
// of protocol digits.
ORVANTA_EXPORT std::wstring FormatHostLine(const std::wstring& addressText, std::wstring_view kindAndCode,
                                           const std::wstring& field);

// For the instrument's side (emulator, tests). Same address check; the text must pass CheckReplyText.
ORVANTA_EXPORT std::wstring FormatReplyFrame(const std::wstring& addressText, const std::wstring& replyText);

// The reply text of one whole frame. The frame must start with "-" and the address character and
// end with its only CR; the text must pass CheckReplyText and, like the link's bound, hold at most
// expectedReplyLength + 1 characters. Throws HVXCMN::HVXConversionException otherwise.
ORVANTA_EXPORT std::wstring ParseReplyFrame(std::wstring_view frame, const std::wstring& addressText,
                                            std::size_t expectedReplyLength);

// Throws HVXCMN::HVXConversionException unless the text is "Q", two capital letters and an even run
// of protocol digits.
ORVANTA_EXPORT void CheckReplyText(std::wstring_view text);

// The two letters after "Q"; empty when the text does not start with "Q" and two more characters.
ORVANTA_EXPORT std::wstring ReplyCode(std::wstring_view text);

} // namespace TLX60
