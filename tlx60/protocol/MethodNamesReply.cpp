/*
 * Decodes the reply data to one text and walks it record by record, using the NULs as the ends of
 * name and description. A bad record throws, so the caller gets either the full list or nothing.
 */
#include "tlx60/protocol/MethodNamesReply.h"

#include "tlx60/protocol/ReplyRecord.h"
#include "utilities/HVXException.h"

namespace TLX60 {

namespace {

constexpr wchar_t kEnd = L'\0';
constexpr std::size_t kRecordHead = 2;

[[noreturn]] void reject(const std::string& what, std::size_t at) {
    BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
        "TLX60::MethodNamesReply : " + what + " in the record at character " + std::to_string(at) + "."));
}

} // namespace

std::vector<MethodNamesReply::Record> MethodNamesReply::decode(std::wstring_view data) {
    const ReplyRecord bytes(data, "QMN");
    const std::wstring text = bytes.wideText(0);
    std::vector<Record> records;
    std::size_t at = 0;
    // The walk ends when no NUL is left, which is how a tail after the last record is passed over
    // and an empty text gives no records.
    while (text.find(kEnd, at) != std::wstring::npos) {
        // The search starts behind the two head characters, so a method identifier of 0 is not
        // taken for the end of the name.
        const std::size_t nameEnd = text.find(kEnd, at + kRecordHead);
        if (at + kRecordHead > text.size() || nameEnd == std::wstring::npos)
            reject("no name", at);
        const std::size_t descriptionEnd = text.find(kEnd, nameEnd + 1);
        if (descriptionEnd == std::wstring::npos)
            reject("no end of the description", at);
        const wchar_t bathNumber = text[at + 1];
        if (bathNumber != 1 && bathNumber != 2)
            reject("bath number " + std::to_string(unsigned(bathNumber)), at);
        Record record;
        record.methodId = std::uint16_t(text[at]);
        record.bath = std::uint8_t(bathNumber - 1);
        // Identifier, bath 1, "AB", NUL, "C", NUL from position 0: nameEnd is 4 and descriptionEnd
        // 6, so the name has 4 - 0 - 2 = 2 characters, the description 6 - 4 - 1 = 1, and the next
        // record starts at 7.
        record.name = text.substr(at + kRecordHead, nameEnd - at - kRecordHead);
        record.description = text.substr(nameEnd + 1, descriptionEnd - nameEnd - 1);
        records.push_back(std::move(record));
        at = descriptionEnd + 1;
    }
    return records;
}

} // namespace TLX60
