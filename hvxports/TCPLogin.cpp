/*
 * Builds and splits marker-delimited login frames and converts the texts around them. The caller
 * owns the accumulator, which carries unfinished input from one takeFrame call to the next.
 */
#include "hvxports/TCPLogin.h"

#include "hvxports/SerialOptions.h"
#include "utilities/StringUtilities.h"

namespace HVXCMN::tcplogin {

std::wstring frame(std::wstring_view text) {
    std::wstring framed;
    framed.reserve(text.size() + 2);
    framed += kFrameStart;
    framed += text;
    framed += kFrameEnd;
    return framed;
}

FrameCheck takeFrame(std::wstring& accumulator, const std::wstring& piece, std::wstring& frame) {
    accumulator += piece;
    if (accumulator.empty() || accumulator.front() != kFrameStart) {
        accumulator.clear();
        return FrameCheck::NotAFrame;
    }
    const std::size_t end = accumulator.find(kFrameEnd, 1);
    // With a limit of 1024, an end marker at index 1025 still closes a frame of 1024 characters;
    // without one, 1025 held characters may still be completed but 1026 cannot.
    if (end == std::wstring::npos ? accumulator.size() > kMaxFrameLength + 1 : end > kMaxFrameLength + 1) {
        accumulator.clear();
        return FrameCheck::TooLong;
    }
    if (end == std::wstring::npos)
        return FrameCheck::Partial;
    frame = accumulator.substr(0, end + 1);
    accumulator.erase(0, end + 1);
    return FrameCheck::Complete;
}

std::string maskedStateText(const std::wstring& stateText) {
    // "abc,1,5" becomes "********,1,5"; a text without a comma is masked whole.
    const std::size_t comma = stateText.find(L',');
    std::wstring masked(kPasswordMask);
    if (comma != std::wstring::npos)
        masked += stateText.substr(comma);
    return WStringToString(masked);
}

std::wstring bytesToText(const unsigned char* bytes, std::size_t size) {
    std::wstring text;
    text.reserve(size);
    // The bytes are unsigned, so 0xFE widens to the start marker U+00FE and not to a negative
    // value.
    for (std::size_t i = 0; i < size; ++i)
        text.push_back(static_cast<wchar_t>(bytes[i]));
    return text;
}

bool parseFlag(const std::wstring& field, bool& value) {
    const std::optional<unsigned long> number = ConvertStringW(field);
    if (!number || *number > 1)
        return false;
    value = *number == 1;
    return true;
}

} // namespace HVXCMN::tcplogin
