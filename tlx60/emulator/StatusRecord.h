#pragma once

#include <cstddef>
#include <cstdint>

namespace E_TLX62 {

// The 84 bytes of the status reply, packed and little-endian as the host reads them. Where a field
// exists per bath, element 0 is the left bath and element 1 the right bath.
#pragma pack(push, 1)
struct StatusRecord {
    std::uint32_t statusCount = 0;             // one more before every status reply
    std::uint32_t lastTestResult[2] = {};      // efflux time, hundredths of a second
    std::int32_t currentTemperature[2] = {};   // thousandths of a degree
    std::int32_t targetTemperature[2] = {};    // thousandths of a degree
    std::int32_t trayOpTimeCount[2] = {};      // controller countdown, seconds; -1 none
    std::uint16_t preheatFirstWord[2] = {};    // tenths
    std::uint16_t preheatSecondWord[2] = {};   // tenths
    std::uint16_t valveStates[2] = {};
    std::uint16_t motorStatus[2] = {};         // translate 12-15, elevate 8-11, tray position 0-7
    std::uint16_t trayOpCount[2] = {};         // controller status value
    std::uint16_t errorCode = 0;               // the current error; 0 none
    std::uint16_t miscellaneousSensorStatus[2] = {};
    std::uint8_t errorLevel = 0;
    std::uint8_t lastTestFlag[2] = {};
    std::uint8_t busyFlags = 0;                // bit 0 left bath, bit 1 right bath, bit 2 instrument
    std::uint8_t instrumentStatus = 0;         // bit 0 local mode, bit 2 ready, bit 4 fault
    std::uint8_t trayStatusCode[2] = {};       // controller operation code; 0 idle, 44 tray out
    std::uint8_t sensorCovered[2] = {};
    std::uint8_t preheatFlags = 0;             // active and reached: bits 0-1 left, 4-5 right
    std::uint8_t preheatState = 0;             // bits 0-3 left, 4-7 right
    std::uint8_t sensorLearned[2] = {};
    std::uint8_t sensorOpened[2] = {};
    std::uint8_t sensorShorted[2] = {};
    std::uint8_t temperatureIsCalibrated[2] = {};
    std::uint8_t connectedToRemoteMaster = 0;
    std::uint8_t lastCommand[2] = {};          // code letters of the last "C" line; 0 after a "Q" line
};
#pragma pack(pop)

static_assert(sizeof(StatusRecord) == 84);
static_assert(offsetof(StatusRecord, trayOpTimeCount) == 28 && offsetof(StatusRecord, preheatFirstWord) == 36 &&
              offsetof(StatusRecord, errorCode) == 56 && offsetof(StatusRecord, errorLevel) == 62 &&
              offsetof(StatusRecord, busyFlags) == 65 && offsetof(StatusRecord, trayStatusCode) == 67 &&
              offsetof(StatusRecord, preheatFlags) == 71 && offsetof(StatusRecord, sensorLearned) == 73 &&
              offsetof(StatusRecord, temperatureIsCalibrated) == 79 && offsetof(StatusRecord, lastCommand) == 82);

} // namespace E_TLX62
