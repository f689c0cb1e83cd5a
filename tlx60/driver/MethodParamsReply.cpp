/*
 * Decodes the method parameters reported by the instrument into lists of named writes for the
 * method models. The layout chosen by the caller fixes the block size, and decode walks the data
 * in steps of that size, first for bath 0 and then for bath 1. Each block's identifier is read
 * directly, while recordWrites translates the rest using the offsets at which MethodParameterBlock
 * stores the same fields. The result is returned only once the walk has finished, so a truncated
 * block yields an exception and no partial list.
 */
#include "tlx60/driver/MethodParamsReply.h"

#include "kincore/KVDropCriteria.h"

#include "tlx60/model/MethodModel.h"
#include "tlx60/protocol/DefaultWashParamsReply.h"
#include "tlx60/protocol/ReplyRecord.h"
#include "utilities/HVXException.h"

namespace TLX60 {

namespace {

constexpr std::size_t kShortRecordBytes = 120;
constexpr std::size_t kLongRecordBytes = 280;
constexpr std::size_t kWashRecordOffset = 56;
constexpr std::size_t kFirstTestTemperature = 120;
// The preheat temperature travels in hundredths of a degree.
constexpr double kPreheatScale = 100.0;
constexpr const wchar_t* kUnsetTemperatureFormat = L"%.17e";
constexpr const wchar_t* kTemperatureFormat = L"%.2f";

// Here at is the start of the record, just past the method identifier, and the field offsets count
// from it. The order of the writes is part of the result and differs from the byte order, so new
// entries need a deliberate place. An empty third member means that the write carries no display
// format.
ParameterWrites recordWrites(const ReplyRecord& r, std::size_t at, MethodParamsReply::Layout layout) {
    using Layout = MethodParamsReply::Layout;
    ParameterWrites w = {
        {L"Max B1 Fill Time", r.u16(at + 4), {}},
        {L"Min B1 Select Time", r.u16(at + 6), {}},
        {L"Min B2 Fill Time", r.u16(at + 8), {}},
        {L"Max Bulb Empty Time", r.u16(at + 10), {}},
        {L"Max Tube Empty Time", r.u8(at + 12), {}},
        {L"B1 Overdraw Time", r.u8(at + 13), {}},
        {L"B2 Overdraw Time", r.u8(at + 14), {}},
        {L"B3 Overdraw Time", r.u8(at + 15), {}},
        {L"Sample Draw Delay", r.u8(at + 16), {}},
        {L"B1 Vent Drain Time", r.u8(at + 17), {}},
        {L"B2 Vent Drain Time", r.u8(at + 18), {}},
        {L"B3 Vent Drain Time", r.u8(at + 19), {}},
        {L"Wet Tube", r.boolean(at + 52), {}},
        {L"Soak Time Units", r.u16(at + 20), {}},
        {L"B1 Soak Time", r.u32(at + 40), {}},
        {L"B2 Soak Time", r.u32(at + 44), {}},
        {L"B3 Soak Time", r.u32(at + 48), {}},
        {L"Preheat Type", r.u16(at + 24), {}},
        {L"Min Preheat Time", r.u16(at + 34), {}},
        {L"Max Preheat Time", r.u16(at + 32), {}},
        {L"Preheat Temperature Units", r.u16(at + 28), {}},
        {L"Preheat Temperature", r.u16(at + 36) / kPreheatScale, {}},
    };
    // The oldest record has no heater field; its parameter is cleared instead.
    if (layout == Layout::Original)
        w.push_back({L"Preheat Cresent Duty Cycle", std::uint16_t(0), {}});
    // Appended at this point so that the wash parameters come after the preheat ones and before
    // the drop criteria.
    DefaultWashParamsReply::appendWashRecord(r, at + kWashRecordOffset, w);
    // A count or mode the evaluator could not finish with is not taken: the model keeps its own.
    const auto pushChecked = [&w](const wchar_t* key, auto value) {
        // The cast serves only the check; the write keeps the value's own type, 8 bits for the two
        // counts and 16 for the mode.
        if (KV_COMMON::KVDropCriteria::acceptsValue(key, unsigned(value)))
            w.push_back({key, value, {}});
    };
    pushChecked(L"Max Determinations", r.u8(at + 108));
    w.push_back({L"Max Percent Diff", r.f64(at + 88), {}});
    pushChecked(L"Required Determinations", r.u8(at + 109));
    w.push_back({L"Max Time Diff", r.f64(at + 96), {}});
    pushChecked(L"Drop Criteria Mode", r.u16(at + 104));
    w.push_back({L"Use Either", r.boolean(at + 110), {}});
    w.push_back({L"Use Percent Diff", r.boolean(at + 111), {}});
    w.push_back({L"Use Time Diff", r.boolean(at + 112), {}});
    if (layout == Layout::Fw116) {
        for (std::uint32_t n = 1; n <= MethodModel::kTestTemperatureCount; ++n) {
            // The exact comparison works because an unset temperature is a marker value, not a
            // measured one. Its format keeps enough digits for the text to reproduce the double
            // exactly, where two decimals could round it.
            const double temperature = r.f64(at + kFirstTestTemperature + 8 * (n - 1));
            w.push_back({MethodModel::testTemperatureKey(n), temperature,
                         temperature == MethodModel::kNoTestTemperature ? kUnsetTemperatureFormat
                                                                        : kTemperatureFormat});
        }
    }
    return w;
}

} // namespace

std::size_t MethodParamsReply::recordBytes(Layout layout) {
    // Original and Fw106 share the short record; they differ only in the duty cycle write that
    // recordWrites adds.
    return layout == Layout::Fw116 ? kLongRecordBytes : kShortRecordBytes;
}

std::vector<MethodParamsReply::Block> MethodParamsReply::decode(std::wstring_view data, Layout layout,
                                                                std::uint32_t methodsPerBath) {
    const ReplyRecord record(data, "QPM");
    // 122 bytes for the short record and 282 for the long one. A layout that does not match the
    // firmware would misplace every block after the first.
    const std::size_t blockBytes = kIdBytes + recordBytes(layout);
    std::vector<Block> blocks;
    std::size_t at = 0;
    for (std::uint8_t bath = 0; bath < 2; ++bath) {
        // The position carries over from bath 0 to bath 1. With methodsPerBath 10 and twelve
        // blocks, ten go to bath 0 and two to bath 1. Data ending on a block boundary stops both
        // loops without an error.
        for (std::uint32_t i = 0; i < methodsPerBath && at < record.size(); ++i, at += blockBytes) {
            // The loop condition keeps at below the size, so the subtraction cannot wrap. With 250
            // bytes of short records, the third block starts at 244 and has 6 of its 122 bytes, so
            // it throws before any field is read.
            if (record.size() - at < blockBytes)
                BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
                    "TLX60::MethodParamsReply : the block at byte " + std::to_string(at) + " has " +
                    std::to_string(record.size() - at) + " of its " + std::to_string(blockBytes) +
                    " bytes."));
            blocks.push_back({bath, record.u16(at), recordWrites(record, at + kIdBytes, layout)});
        }
    }
    return blocks;
}

} // namespace TLX60
