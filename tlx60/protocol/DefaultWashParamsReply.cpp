/*
 * Decodes two wash records, one per bath, into named parameter writes. A table gives each field's
 * name, offset and width, and appendWashRecord walks it for one record, while decode checks the
 * total length and calls it once per bath.
 */
#include "tlx60/protocol/DefaultWashParamsReply.h"

#include "tlx60/protocol/FirmwareFrame.h"
#include "tlx60/protocol/ReplyRecord.h"

#include <algorithm>

namespace TLX60 {

namespace {

// The kind selects the record accessor and so the type of the written value.
enum class Field { Byte, Word, Flag };

// The offset counts from the start of one record, not of the reply.
struct WashField {
    const wchar_t* key;
    std::size_t offset;
    Field kind;
};

// In the order the models take them; the offsets are those of the record.
constexpr WashField kWashFields[] = {
    {L"B1 Solvent A Washes", 4, Field::Byte},      {L"B2 Solvent A Washes", 5, Field::Byte},
    {L"B3 Solvent A Washes", 6, Field::Byte},      {L"B1 Solvent B Washes", 9, Field::Byte},
    {L"B2 Solvent B Washes", 10, Field::Byte},     {L"B3 Solvent B Washes", 11, Field::Byte},
    {L"B1 Solvent C Washes", 14, Field::Byte},     {L"B2 Solvent C Washes", 15, Field::Byte},
    {L"B3 Solvent C Washes", 16, Field::Byte},     {L"Max Solvent A Fill Time", 7, Field::Byte},
    {L"Max Solvent B Fill Time", 12, Field::Byte}, {L"Max Solvent C Fill Time", 17, Field::Byte},
    {L"Solvent A Inject Time", 8, Field::Byte},    {L"Solvent B Inject Time", 13, Field::Byte},
    {L"Solvent C Inject Time", 18, Field::Byte},   {L"Solvent Evacuation Time", 20, Field::Byte},
    {L"Cup Empty Time", 21, Field::Byte},          {L"Tip Soak Time", 19, Field::Byte},
    {L"Final Air Dry Time", 0, Field::Word},       {L"Wash BPipe", 25, Field::Flag},
    {L"BPipe Solvent A Washes", 22, Field::Byte},  {L"BPipe Solvent B Washes", 23, Field::Byte},
    {L"BPipe Solvent C Washes", 24, Field::Byte},  {L"BPipe Dry Time", 2, Field::Word},
};

} // namespace

std::array<ParameterWrites, 2> DefaultWashParamsReply::decode(std::wstring_view replyText) {
    const ReplyRecord record(replyText.substr(std::min(replyText.size(), kReplyCodeLength)), "QPW");
    record.require(0, 2 * kRecordBytes);
    std::array<ParameterWrites, 2> baths;
    // The second bath reads the same table shifted by kRecordBytes, so its "Tip Soak Time" is at
    // kRecordBytes + 19.
    for (std::size_t bath = 0; bath < baths.size(); ++bath)
        appendWashRecord(record, bath * kRecordBytes, baths[bath]);
    return baths;
}

void DefaultWashParamsReply::appendWashRecord(const ReplyRecord& record, std::size_t offset,
                                              ParameterWrites& out) {
    // Checked again because the offset comes from the caller; nothing is appended if the record
    // does not fit.
    record.require(offset, kRecordBytes);
    // Writes are appended in table order, not byte order, and entries already in out stay.
    for (const WashField& field : kWashFields) {
        const std::size_t at = offset + field.offset;
        // There is no default branch: a new kind needs its own case, or its fields would be left
        // out of the writes.
        switch (field.kind) {
        case Field::Byte:
            out.push_back({field.key, record.u8(at), {}});
            break;
        case Field::Word:
            out.push_back({field.key, record.u16(at), {}});
            break;
        case Field::Flag:
            out.push_back({field.key, record.boolean(at), {}});
            break;
        }
    }
}

} // namespace TLX60
