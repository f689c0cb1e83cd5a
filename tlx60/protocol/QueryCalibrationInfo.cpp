/*
 * Defines the "QCI" query as a set of overrides of CommonCommand; decoding its eight-byte entries
 * is left to RawCalibrationInfoParams.
 */
#include "tlx60/protocol/QueryCalibrationInfo.h"

namespace TLX60 {

std::shared_ptr<QueryCalibrationInfo>
QueryCalibrationInfo::create(const std::wstring& addressText,
                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<QueryCalibrationInfo>(new QueryCalibrationInfo(addressText, std::move(client)));
}

QueryCalibrationInfo::QueryCalibrationInfo(const std::wstring& addressText,
                                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonCommand(addressText, L"CI", std::move(client)) {}

std::wstring QueryCalibrationInfo::commandText() {
    // The base gets "CI" in the constructor while the line is built from the full "QCI"; a change
    // of code has to be made in both places.
    return FormatCommand(L"QCI", std::wstring());
}

unsigned QueryCalibrationInfo::expectedReplyLength() {
    return kExpectedReplyLength;
}

unsigned QueryCalibrationInfo::responseTimeout() {
    return kResponseTimeout;
}

} // namespace TLX60
