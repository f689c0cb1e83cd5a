#pragma once

#include "kincore/IKinematicInstrumentStatus.h"
#include "platform/system/Export.h"
#include "tlx60/driver/StatusTypes.h"
#include "tlx60/protocol/RawStatusState.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace TLX_62 {

// The decoded snapshot of one TLX60 status record, read by actions, trays and views on any thread.
// Nothing changes after decoding except the instrument status code, which instrumentCommsLost sets
// to kCommsLostStatusCode while readers may be reading it. Temperatures are in the instrument's
// temperature unit, test result times in seconds. Per-bath accessors read the second bath for 1 and
// the first bath for any other value.
class ORVANTA_EXPORT InputStatusState : public KV_COMMON::IKinematicInstrumentStatus {
public:
    // Instrument status bits.
    static constexpr std::uint16_t kLocalModeBit = 0x01;
    static constexpr std::uint16_t kReadyBit = 0x04;
    static constexpr std::uint16_t kCommsLostStatusCode = 0x80;
    // Busy bits.
    static constexpr std::uint8_t kInstrumentBusyBit = 0x04;
    // Highest tray status code that has a word.
    static constexpr std::uint8_t kLastTrayStatusCode = 44;
    static constexpr std::uint8_t kNoSamplePosition = 0xFF;

    static std::shared_ptr<InputStatusState> create(const RawStatusState& record);
    static std::shared_ptr<InputStatusState> create(const RawStatusState109& record);

    explicit InputStatusState(const RawStatusState& record);
    explicit InputStatusState(const RawStatusState109& record);
    InputStatusState(const InputStatusState& other);
    InputStatusState& operator=(const InputStatusState& other);
    ~InputStatusState() override;

    double currentTemperature(std::uint8_t bath) const override;
    HVXCMN::HVXExceptionLevel errorLevel() const override;
    bool instrumentIsBusy() const override;
    // One status word per line: "Not Connected" when the link is lost, else "Not Ready" unless the
    // instrument is ready, then the words of the set status bits 0 to 4.
    std::wstring instrumentStatus() const override;
    std::uint16_t instrumentStatusCode() const override;
    // The two letters of the last command the instrument received; empty unless both are non-zero.
    const std::wstring& lastCommandRcvd() const override;
    // The firmware's message for the last error code, then " (" + last command + ")" when there is one.
    std::wstring lastError() const override;
    std::uint16_t lastErrorCode() const override;
    KV_COMMON::KVTestResult lastTestResult(std::uint8_t bath) const override;
    KV_COMMON::KVSensorStatus sensorCoveredStatus(std::uint8_t bath) const override;
    double targetTemperature(std::uint8_t bath) const override;
    bool temperatureIsCalibrated(std::uint8_t bath) const override;
    bool trayIsBusy(std::uint8_t bath) const override;
    bool trayPositionInitialized(std::uint8_t bath) const override;
    bool traySampleIsLoaded(std::uint8_t bath) const override;
    std::uint8_t traySamplePosition(std::uint8_t bath) const override;
    // The word of the tray status code; a code without a word gives the number 2000 + code.
    std::wstring trayStatus(std::uint8_t bath) const override;
    std::uint16_t trayStatusCode(std::uint8_t bath) const override;
    std::uint16_t trayStatusOpCount(std::uint8_t bath) const override;
    std::uint32_t trayStatusOpTimeCount(std::uint8_t bath) const override;
    // All false for a sensor number of 8 or more: a bath has at most 8 sensors.
    std::shared_ptr<KV_COMMON::ITubeSensorStatus> tubeSensorStatus(std::uint8_t sensor,
                                                                   std::uint8_t bath) const override;
    KV_COMMON::KVSensorStatus sensorLearnedStatus(std::uint8_t bath) const override;
    KV_COMMON::KVSensorStatus sensorOpenedStatus(std::uint8_t bath) const override;
    KV_COMMON::KVSensorStatus sensorShortedStatus(std::uint8_t bath) const override;

    bool connectedToRemoteMaster() const;
    std::uint32_t statusCount() const;
    TLX60::PreheatStatus preheatStatus(BathEnum bath) const;
    // 0 from firmware that sends the 80-byte record.
    TLX60::MiscellaneousSensorStatus miscellaneousSensorStatus(BathEnum bath) const;
    TLX60::Valves valveStates(BathEnum bath) const;
    TLX60::MotorElevatePos trayElevatePosition(BathEnum bath) const;
    TLX60::MotorTranslatePos trayTranslatePosition(BathEnum bath) const;

    // Marks the snapshot as taken before the link was lost: the status code becomes
    // kCommsLostStatusCode. Any thread.
    void instrumentCommsLost();

private:
    struct Layout;
    InputStatusState(std::span<const std::uint8_t> record, const Layout& layout);

    static std::size_t BathIndex(std::uint8_t bath) { return bath == SecondBath ? 1 : 0; }

    // Everything but the instrument status code, which alone changes after decoding.
    struct Fields {
        std::uint32_t statusCount = 0;
        std::array<double, 2> currentTemperature{};
        std::array<double, 2> targetTemperature{};
        std::array<KV_COMMON::KVTestResult, 2> lastTestResult{};
        std::array<TLX60::MotorElevatePos, 2> elevatePosition{};
        std::array<TLX60::MotorTranslatePos, 2> translatePosition{};
        std::array<TLX60::PreheatStatus, 2> preheatStatus{};
        std::array<KV_COMMON::KVSensorStatus, 2> sensorCovered{};
        std::array<KV_COMMON::KVSensorStatus, 2> sensorLearned{};
        std::array<KV_COMMON::KVSensorStatus, 2> sensorOpened{};
        std::array<KV_COMMON::KVSensorStatus, 2> sensorShorted{};
        std::array<TLX60::Valves, 2> valveStates{};
        std::array<TLX60::MiscellaneousSensorStatus, 2> miscellaneousSensorStatus{};
        bool connectedToRemoteMaster = false;
        bool instrumentBusy = false;
        std::array<bool, 2> trayBusy{};
        std::array<bool, 2> temperatureCalibrated{};
        std::array<std::uint8_t, 2> traySamplePosition{};
        std::array<std::uint16_t, 2> trayStatusCode{};
        std::array<std::uint16_t, 2> trayOpCount{};
        std::array<std::uint32_t, 2> trayOpTimeCount{};
        std::uint16_t lastErrorCode = 0;
        HVXCMN::HVXExceptionLevel errorLevel = HVXCMN::HVXLevel0;
        std::wstring lastCommandRcvd;
    };

    // The one decoder of both record layouts; the status code goes apart into the atomic.
    static Fields Decode(std::span<const std::uint8_t> record, const Layout& layout,
                         std::uint16_t& statusCode);

    Fields m_fields;
    std::atomic<std::uint16_t> m_instrumentStatusCode{0};
};

} // namespace TLX_62
