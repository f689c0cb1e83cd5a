#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace KV_COMMON {
class IKVTubeTypeFactory;
class IKinematicInstrument;
class ITestActionFactory;
} // namespace KV_COMMON

namespace TLX60 {

// Writes the parameters of an element's tube. Line: "CPU", the element byte, the tube record and,
// for firmware above 1.06, the calibration flag byte. The record, by firmware version v:
//  - v > 1.12, 60 bytes: the six constants as floats (C of bulbs 1-3, then E of bulbs 1-3), the
//    method number of "Default Method", "Tube Type", the two heater duty cycles scaled to 0-65535,
//    "Tube SN" as 13 UTF-16 code units low byte first, "End Of Tray Pause" and a zero byte;
//  - 1.05 < v <= 1.12: the same with byte 58 ("End Of Tray Pause") left 0;
//  - v <= 1.05, 52 bytes: constants, method number, tube type and "Tube SN" as 12 code units.
// The duty cycles go as 0 unless the element's main micro board runs firmware above 1.0 and its motor
// control board above 0.05. A duty cycle above 100 %, a serial number longer than its limit or any
// other value outside its range is refused when the line is built. Answered by the status reply.
class ORVANTA_EXPORT SendTubeParams : public KV_COMMON::CommonKVCommand {
public:
    // element: the bath whose test methods "Default Method" offers (the line's element is the
    // context's). calibration: sent as the last byte (above firmware 1.06), true when newly calibrated
    // constants are sent. The instrument must outlive the command; its firmware version and boards are
    // read again when the line is built. The tube types and test methods the module offers fill the
    // choices of "Tube Type" and "Default Method"; they are read only here.
    static std::shared_ptr<SendTubeParams> create(KV_COMMON::IKinematicInstrument& instrument,
                                                  std::uint8_t element, bool calibration,
                                                  const KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                                                  const KV_COMMON::ITestActionFactory& methods,
                                                  std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    SendTubeParams(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t element, bool calibration,
                   const KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                   const KV_COMMON::ITestActionFactory& methods,
                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    // Whether the element's boards drive the sample cup and tube heaters.
    bool heatersSupported(std::uint8_t element) const;

    KV_COMMON::IKinematicInstrument& m_instrument;
    const bool m_calibration;
    const std::uint8_t m_element;
};

} // namespace TLX60
