/*
 * Builds host lines and reply frames and takes received frames apart, using plain text and no
 * state. The format functions check each part before joining it and throw an invalid-argument
 * exception, while a received text that breaks the rules gives a conversion exception.
 * FormatReplyFrame() and ParseReplyFrame() share CheckReplyText(), so both directions hold the
 * reply text to the same rules. Texts quoted in error messages go through printable() first.
 */
#include "tlx60/protocol/FirmwareFrame.h"

#include "tlx60/protocol/HexFields.h"
#include "utilities/HVXException.h"

namespace TLX60 {

namespace {

// The size is tested first because front() on an empty string is undefined.
bool isAddressText(const std::wstring& addressText) {
    return addressText.size() == 1 && IsHexDigit(addressText.front());
}

// A plain range test keeps the answer independent of the locale and limits it to the ASCII
// letters.
bool isCapital(wchar_t c) {
    return c >= L'A' && c <= L'Z';
}

// Shows a received text in a log line without letting control characters through.
std::string printable(std::wstring_view text) {
    // A text of 45 characters is shown as its first 40 followed by "...", one of exactly 40
    // without the dots.
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const wchar_t c = text[i];
        // The CR that ends a frame falls outside this range, so a quoted whole frame normally
        // shows a '?' as its last character.
        shown.push_back(c >= 0x20 && c < 0x7F ? char(c) : '?');
    }
    if (text.size() > kShown)
        shown += "...";
    return shown;
}

[[noreturn]] void rejectFrame(const std::string& why, std::wstring_view frame) {
    BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException("TLX60::ParseReplyFrame() : " + why + " in '" +
                                                         printable(frame) + "'."));
}

} // namespace

std::wstring FormatHostLine(const std::wstring& addressText, std::wstring_view kindAndCode,
                            const std::wstring& field) {
    if (!isAddressText(addressText))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::FormatHostLine() : '" + printable(addressText) + "' is not an instrument address."));
    // The length test must stay first, since it guards the three index reads that follow it.
    if (kindAndCode.size() != 3 || (kindAndCode[0] != kCommandKind && kindAndCode[0] != kQueryKind) ||
        !isCapital(kindAndCode[1]) || !isCapital(kindAndCode[2]))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::FormatHostLine() : '" + printable(kindAndCode) + "' is not a command or query code."));
    // An empty field passes, which gives a line of just start, address, code and CR.
    if (!IsHexByteText(field))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::FormatHostLine() : the parameter field of '" + printable(kindAndCode) +
            "' is not whole hexadecimal bytes."));
    std::wstring line;
    // The 6 covers the start character, the address, the three characters of kind and code, and
    // the CR.
    line.reserve(field.size() + 6);
    line.push_back(kHostLineStart);
    line += addressText;
    line += kindAndCode;
    line += field;
    line.push_back(kLineEnd);
    return line;
}

std::wstring FormatReplyFrame(const std::wstring& addressText, const std::wstring& replyText) {
    if (!isAddressText(addressText))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::FormatReplyFrame() : '" + printable(addressText) + "' is not an instrument address."));
    // This also refuses a CR inside the text, so the one appended below is the only one in the
    // frame.
    CheckReplyText(replyText);
    return std::wstring(1, kReplyFrameStart) + addressText + replyText + kLineEnd;
}

std::wstring ParseReplyFrame(std::wstring_view frame, const std::wstring& addressText,
                             std::size_t expectedReplyLength) {
    // Start, address and CR need three characters. The check also keeps frame[1] valid and stops
    // frame.size() - 3 below from wrapping around.
    if (frame.size() < 3)
        rejectFrame("frame of " + std::to_string(frame.size()) + " characters", frame);
    if (frame.front() != kReplyFrameStart)
        rejectFrame("no frame start", frame);
    if (addressText.empty() || frame[1] != addressText.front())
        rejectFrame("another instrument's address", frame);
    if (frame.back() != kLineEnd)
        rejectFrame("no line end", frame);
    // Drops the two leading characters and the CR: the 8 characters "-1QST00" and CR leave the 5
    // of "QST00".
    const std::wstring_view text = frame.substr(2, frame.size() - 3);
    // With an expected length of 5, a text of 6 characters passes this bound and one of 7 does
    // not. The 6 characters then still fail CheckReplyText(), because three for the code leave an
    // odd number of digits.
    if (text.size() > expectedReplyLength + 1)
        rejectFrame("reply text of " + std::to_string(text.size()) + " characters, at most " +
                        std::to_string(expectedReplyLength + 1) + " expected,",
                    frame);
    try {
        // The error is caught and thrown again through rejectFrame() so that the message quotes
        // the whole frame as well as the reason.
        CheckReplyText(text);
    } catch (const HVXCMN::HVXConversionException& error) {
        rejectFrame(error.what(), frame);
    }
    return std::wstring(text);
}

void CheckReplyText(std::wstring_view text) {
    // The length comes first so that the three reads are in range and substr() below cannot throw.
    if (text.size() < kReplyCodeLength || text[0] != kQueryKind || !isCapital(text[1]) || !isCapital(text[2]))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException("TLX60::CheckReplyText() : '" + printable(text) +
                                                             "' does not start with a reply code."));
    const std::wstring_view data = text.substr(kReplyCodeLength);
    // Positions in the message count from the start of the reply text, so the first data character
    // is number 3. A CR in the middle of the data is caught here too.
    for (std::size_t i = 0; i < data.size(); ++i)
        if (!IsHexDigit(data[i]))
            BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
                "TLX60::CheckReplyText() : character " + std::to_string(i + kReplyCodeLength) + " of '" +
                printable(text) + "' is not a hexadecimal digit."));
    if (data.size() % 2 != 0)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException("TLX60::CheckReplyText() : '" + printable(text) +
                                                             "' ends in half a byte."));
}

// Looser than CheckReplyText(): it neither throws nor looks at the letters or the data. "QST00"
// gives "ST", and "Q1" gives an empty string because it is too short.
std::wstring ReplyCode(std::wstring_view text) {
    if (text.size() < kReplyCodeLength || text[0] != kQueryKind)
        return {};
    return std::wstring(text.substr(1, 2));
}

} // namespace TLX60
