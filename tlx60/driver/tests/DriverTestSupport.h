#pragma once

// Shared pieces of the protocol tests: an instrument with fixed answers, recording command clients,
// a link that records what it is given, and a status record builder whose offsets are written out
// here independently of the decoder.

#include "framework/ICommandClient.h"
#include "framework/ICommandResponseClient.h"
#include "framework/ICommunicationsInterface.h"
#include "framework/IInstrumentCommand.h"
#include "framework/InstrumentSignature.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace protocoltest {

// Long enough for a loaded sanitizer build, short enough that a lost event fails quickly.
constexpr std::chrono::seconds kEventDeadline{10};

inline ORVANTA_CMN::InstrumentSignature makeSignature(const std::wstring& address, double firmwareVersion) {
    ORVANTA_CMN::InstrumentSignature signature;
    // front() on an empty string is undefined behaviour, hence the '0' for an empty address. The
    // text below stays empty, so a test can still present an instrument without an address.
    signature.address = ORVANTA_CMN::InstrumentAddress(address.empty() ? L'0' : address.front());
    signature.addressText = address;
    signature.firmwareVersion = firmwareVersion;
    // SetInstrumentSN takes this as its default, so its expected line spells out these six
    // characters.
    signature.identificationText = L"SN1234";
    signature.portName = L"COM9";
    return signature;
}

// The model-side operations of a kinematic instrument with fixed, harmless answers.
template <class Base> class ModelStubs : public Base {
public:
    using Base::Base;

    // Overrides without a body leave the caller's containers untouched, so nothing is listed or
    // copied. Status clients, the signature, sending and the query interval are left to the
    // derived class.
    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>&, const std::wstring&,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t) const override {}
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring&,
                                                                      std::uint8_t) const override {
        return nullptr;
    }
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&,
                              const std::wstring&, std::uint8_t,
                              ORVANTA_CMN::UserAccessLevel) const override {}
    void abort(std::uint8_t, std::shared_ptr<ORVANTA_CMN::ICommandClient>) override {}
    std::shared_ptr<ORVANTA_CMN::IErrorLogger>
    addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {
        return nullptr;
    }
    bool busy(std::uint8_t) const override { return false; }
    void cleanUp() override {}
    std::wstring instrumentType() const override { return L"TLX62"; }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {}
    void setBusyFlag(bool, std::uint8_t) override {}
    std::wstring userID() const override { return m_userID; }
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override {
        return nullptr;
    }
    // It returns a reference, so there is no null to hand back; throwing makes an unexpected use
    // show up as a test failure.
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t) const override {
        throw std::logic_error("not used by these tests");
    }
    void dropCriteria(KV_COMMON::KVDropCriteria&, std::uint8_t) const override {}
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription&,
                                                              std::uint8_t) const override {
        return nullptr;
    }
    std::uint8_t numBaths() const override { return 2; }
    // Differs between the baths, so mixing them up changes the answer.
    std::uint8_t numTubeSensors(std::uint8_t bath) const override { return bath == 0 ? 3 : 4; }
    std::uint8_t numTubesInBath(std::uint8_t) const override { return 1; }
    // The two types give different default trip point deltas, which the line tests of
    // AdjustSensorTripPoints rely on.
    KV_COMMON::TubeSensorType sensorType(std::uint8_t bath) const override {
        return bath == 0 ? KV_COMMON::TubeSensorOptical : KV_COMMON::TubeSensor15KThermal;
    }
    bool temperatureCalibrated(std::uint8_t) const override { return true; }
    double temperatureOffset(std::uint8_t) const override { return 0.0; }
    double temperatureTolerance(std::uint8_t) const override { return 0.02; }
    ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t) const override {
        return ORVANTA_CMN::TemperatureCelsius;
    }
    std::uint8_t traySize(std::uint8_t) const override { return 14; }
    std::wstring tubeID(std::uint8_t) const override { return L"T1"; }

    // Default port name in the SetEthernetPortName test. It is public, so a test can put another
    // name in before creating a command.
    std::wstring m_userID = L"Lab 7";
};

// An instrument as the commands see it: bath 0 has an optical tube with 3 sensors, bath 1 a thermal
// tube with 4.
class FakeInstrument : public ModelStubs<KV_COMMON::IKinematicInstrument> {
public:
    // The signature is const from here on; a test that needs another address or firmware version
    // creates another instrument.
    explicit FakeInstrument(ORVANTA_CMN::InstrumentSignature signature) : m_signature(std::move(signature)) {}

    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override { return m_signature; }
    bool isSimulated() const override { return false; }
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) override {}
    std::int64_t statusQueryInterval() const override { return 500; }

private:
    const ORVANTA_CMN::InstrumentSignature m_signature;
};

// One call to notify(), kept as it arrived.
struct Notification {
    std::wstring text;
    bool failed = false;
};

class RecordingCommandClient : public ORVANTA_CMN::ICommandClient {
public:
    // The inner block releases the mutex before notify_all(), so a woken waiter does not run
    // straight into a lock still held here.
    void notify(const std::wstring& text, bool failed) override {
        {
            std::lock_guard lock(m_mutex);
            m_notifications.push_back({text, failed});
        }
        m_changed.notify_all();
    }

    // The count is the total since construction, not the number still to come. The predicate is
    // tested before waiting, so notifications that came earlier count and spurious wake-ups do no
    // harm. Returns false once kEventDeadline has passed without enough of them.
    bool waitForNotifications(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventDeadline, [&] { return m_notifications.size() >= count; });
    }

    // Returns a copy made under the lock, so a test can go through it while further notifications
    // arrive.
    std::vector<Notification> notifications() {
        std::lock_guard lock(m_mutex);
        return m_notifications;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notification> m_notifications;
};

// Keeps the response client it is given and the commands it is asked to send.
class FakeLink : public ORVANTA_CMN::ICommunicationsInterface {
public:
    void allowCommunications() override {}
    void disconnect() override {}
    HVXCMN::IPortWatcher* portWatcher() override { return nullptr; }
    // Stores the text rather than the command, so later changes to the command do not alter the
    // record. If commandText() throws, nothing is added and the exception reaches the sender.
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override {
        std::lock_guard lock(m_mutex);
        m_sent.push_back(command->commandText());
    }
    // The first non-null client stays and later ones are ignored. The link shares ownership, so
    // the client lives at least as long as the link unless a test's own setup prevents it from
    // being stored.
    void setResponseClient(std::shared_ptr<ORVANTA_CMN::ICommandResponseClient> client) override {
        std::lock_guard lock(m_mutex);
        if (!m_client)
            m_client = std::move(client);
    }
    void setResponseStartCharacter(const std::wstring&) override {}
    void setReplyFrameRule(std::shared_ptr<const ORVANTA_CMN::IReplyFrameRule>) override {}
    void setSimulatorInput(HVXCMN::IPortWatcher*) override {}
    void setStatusQuery(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>, std::int64_t) override {}
    // Only remembers the latest text; address() returns it, and it is empty until the first call.
    void changeAddress(const std::wstring& addressText) override {
        std::lock_guard lock(m_mutex);
        m_address = addressText;
    }

    std::wstring address() {
        std::lock_guard lock(m_mutex);
        return m_address;
    }

    std::shared_ptr<ORVANTA_CMN::ICommandResponseClient> client() {
        std::lock_guard lock(m_mutex);
        return m_client;
    }
    std::vector<std::wstring> sent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<ORVANTA_CMN::ICommandResponseClient> m_client;
    std::vector<std::wstring> m_sent;
    std::wstring m_address;
};

// Collects what the process-wide exception logger is given.
class RecordingExceptionSink : public HVXCMN::IAppExceptionLogger {
public:
    void logException(const HVXCMN::HVXException& exception) override {
        std::lock_guard lock(m_mutex);
        // Copies the message into a std::string, as the pointer from what() need not outlive the
        // exception.
        m_logged.push_back(exception.what());
    }
    std::vector<std::string> logged() {
        std::lock_guard lock(m_mutex);
        return m_logged;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_logged.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_logged;
};

// The process's exception-log sink: the logger takes the first sink installed, so every test of the
// program that records what is logged shares this one (clear() it before a case counts).
inline const std::shared_ptr<RecordingExceptionSink>& processLogSink() {
    // The initializer of a local static runs once, even with concurrent callers, and an inline
    // function shares that static across the program. The sink is therefore installed a single
    // time, and each caller gets the same object.
    static const std::shared_ptr<RecordingExceptionSink> sink = [] {
        auto recording = std::make_shared<RecordingExceptionSink>();
        HVXCMN::InitializeAppExcptnLogger(recording);
        return recording;
    }();
    return sink;
}

// Installed before anything in a test program asks for the process-wide logger.
inline const std::shared_ptr<RecordingExceptionSink> gLogSink = processLogSink();

// Every field of the status record with its own value; the builder writes them at the offsets of
// either layout.
struct StatusFields {
    // Four different bytes: stored low byte first they read 04 03 02 01, so a decoder with the
    // wrong byte order gives a different number.
    std::uint32_t statusCount = 0x01020304;
    std::array<std::uint32_t, 2> testResult{12345, 600};
    // One positive and one negative value, so reading the field as unsigned is noticed.
    std::array<std::int32_t, 2> currentTemperature{25500, -3250};
    std::array<std::int32_t, 2> targetTemperature{40000, -1};
    // The second value has all bits set, the upper end of the 32-bit range.
    std::array<std::uint32_t, 2> trayOpTimeCount{0x0A0B0C0D, 0xFFFFFFFF};
    std::array<std::uint16_t, 2> preheatSecond{125, 7};
    std::array<std::uint16_t, 2> preheatFirst{1000, 65535};
    std::array<std::uint16_t, 2> valves{0x8001, 0x0240};
    std::array<std::uint16_t, 2> trayPosition{0x2105, 0xFFFF};
    std::array<std::uint16_t, 2> trayOpCount{0x1234, 0xFFFF};
    std::uint16_t lastErrorCode = 0x4013;
    // Goes into the record only in the 84-byte layout; in the 80-byte one these values have no
    // effect.
    std::array<std::uint16_t, 2> miscellaneous{0x0008, 0xA5A5};
    std::uint8_t errorLevel = 2;
    std::array<std::uint8_t, 2> bulb{2, 3};
    std::uint8_t busy = 0x05;
    std::uint8_t instrumentStatus = 0x05;
    std::array<std::uint8_t, 2> trayStatusCode{7, 50};
    std::array<std::uint8_t, 2> covered{0x05, 0x0A};
    std::uint8_t preheatFlags = 0x21;
    std::uint8_t preheatStates = 0x9C;
    std::array<std::uint8_t, 2> learned{0x07, 0x0F};
    std::array<std::uint8_t, 2> opened{0x10, 0x02};
    std::array<std::uint8_t, 2> shorted{0x20, 0x04};
    std::array<std::uint8_t, 2> calibrated{1, 0};
    std::uint8_t remote = 1;
    std::array<std::uint8_t, 2> lastCommand{'P', 'A'};
};

// Both layouts agree up to offset 58. The longer one inserts two 16-bit words there, which moves
// the 22 single bytes from 58 to 62, so they end at 80 or 84, exactly the record's size.
inline std::vector<std::uint8_t> buildStatusRecord(const StatusFields& f, bool layout84) {
    std::vector<std::uint8_t> record(layout84 ? 84 : 80, 0);
    // Writes the low byte first: 0x8001 with width 2 becomes 01 80. at() throws on an offset past
    // the end, so a wrong offset cannot write outside the record.
    auto put = [&](std::size_t offset, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            record.at(offset + i) = std::uint8_t(value >> (8 * i));
    };
    put(0, f.statusCount, 4);
    // The values of both baths lie side by side, so the step is the field's width: the valves of
    // bath 1 are at 44 + 2 = 46.
    for (std::size_t b = 0; b < 2; ++b) {
        put(4 + 4 * b, f.testResult[b], 4);
        // The cast keeps the two's complement bits: -3250 is 0xFFFFF34E and is stored as 4E F3 FF
        // FF.
        put(12 + 4 * b, std::uint32_t(f.currentTemperature[b]), 4);
        put(20 + 4 * b, std::uint32_t(f.targetTemperature[b]), 4);
        put(28 + 4 * b, f.trayOpTimeCount[b], 4);
        // The second preheat value comes before the first in the record, at 36 and 40.
        put(36 + 2 * b, f.preheatSecond[b], 2);
        put(40 + 2 * b, f.preheatFirst[b], 2);
        put(44 + 2 * b, f.valves[b], 2);
        put(48 + 2 * b, f.trayPosition[b], 2);
        put(52 + 2 * b, f.trayOpCount[b], 2);
    }
    put(56, f.lastErrorCode, 2);
    std::size_t t = 58;
    if (layout84) {
        put(58, f.miscellaneous[0], 2);
        put(60, f.miscellaneous[1], 2);
        t = 62;
    }
    // The order of this list is the order in the record, so moving an entry shifts the bytes a
    // decoder sees.
    const std::uint8_t tail[] = {f.errorLevel,       f.bulb[0],           f.bulb[1],           f.busy,
                                 f.instrumentStatus, f.trayStatusCode[0], f.trayStatusCode[1], f.covered[0],
                                 f.covered[1],       f.preheatFlags,      f.preheatStates,     f.learned[0],
                                 f.learned[1],       f.opened[0],         f.opened[1],         f.shorted[0],
                                 f.shorted[1],       f.calibrated[0],     f.calibrated[1],     f.remote,
                                 f.lastCommand[0],   f.lastCommand[1]};
    // sizeof gives the number of entries here because each is one byte wide.
    for (std::size_t i = 0; i < sizeof tail; ++i)
        record.at(t + i) = tail[i];
    return record;
}

// Writes two upper-case digits per byte, high half first, so 0x0A becomes "0A". No bytes give an
// empty string.
inline std::wstring hexOf(const std::vector<std::uint8_t>& bytes) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// The reply code and two characters per byte make 163 characters for the short layout and 171 for
// the long one.
inline std::wstring statusReply(const StatusFields& fields, bool layout84) {
    return L"QST" + hexOf(buildStatusRecord(fields, layout84));
}

} // namespace protocoltest
