/*
 * Cuts the data of a "QCI" reply into fixed-size entries, with ReplyRecord doing the digit
 * decoding; empty data gives an empty list.
 */
#include "tlx60/protocol/RawCalibrationInfoParams.h"

#include "tlx60/protocol/ReplyRecord.h"

namespace TLX60 {

std::vector<RawCalibrationInfoParams> RawCalibrationInfoParams::decode(std::wstring_view data) {
    const ReplyRecord record(data, "QCI");
    std::vector<RawCalibrationInfoParams> entries;
    for (std::size_t at = 0; at < record.size(); at += kEntryBytes) {
        // With 20 bytes the entries at 0 and 8 are read and the check at 16 throws, so no partial
        // list is returned.
        record.require(at, kEntryBytes);
        RawCalibrationInfoParams entry;
        entry.temperature = record.s32(at);
        entry.bath = record.u8(at + 4);
        entry.numTubeSensors = record.u8(at + 5);
        entry.enabled = record.u8(at + 6);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace TLX60
