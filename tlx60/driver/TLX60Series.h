#pragma once

#include "framework/IAddressChangeable.h"
#include "framework/ICommandResponseClient.h"
#include "framework/InstrumentSignature.h"
#include "kincore/IKinematicInstrument.h"
#include "platform/system/Export.h"
#include "utilities/HVXException.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace HVXCMN {
class IPortSimulatedDevice;
}

namespace ORVANTA_CMN {
class ICommunicationsInterface;
class IErrorLogger;
struct ErrorInfo;
} // namespace ORVANTA_CMN

namespace TLX60 {

class TLX60CommandResponseClient;

// An instrument's error record for its error logger: now, the level, the message, the tray number
// (0 none), the instrument type and the identification text of its signature.
ORVANTA_EXPORT std::shared_ptr<ORVANTA_CMN::ErrorInfo> InstrumentErrorRecord(const std::wstring& message,
                                                                             std::uint8_t tray,
                                                                             HVXCMN::HVXExceptionLevel level,
                                                                             const std::wstring& instrumentType,
                                                                             const std::wstring& instrumentID);

// The part of every TLX60-series driver that does not depend on the model: the signature, the link,
// the status clients, sending commands and the dispatch of each reply to the model driver's parsers.
//
// Start-up is two-phase: the constructor only builds; startCommunications, called once the
// most-derived driver is complete, registers the driver with its link. Shut-down mirrors it: the
// driver is detached from its link before the most-derived destructor begins, so no reply reaches a
// half-built or half-destroyed driver. create does both for whatever class is the most derived.
//
// Threads: processCommandResponse and the communication loss come on the link's threads, one at a
// time (the response guard serialises them); everything else on action and user-interface threads.
// Status clients are called back with the status-client lock held: a client must not add or remove
// status clients from refreshStatus.
class ORVANTA_EXPORT TLX60Series : public KV_COMMON::IKinematicInstrument,
                                   public ORVANTA_CMN::ICommandResponseClient,
                                   public ORVANTA_CMN::IAddressChangeable {
public:
    static constexpr std::int64_t kStatusQueryInterval = 500;

    TLX60Series(const TLX60Series&) = delete;
    TLX60Series& operator=(const TLX60Series&) = delete;
    ~TLX60Series() override;

    // Builds a driver of the most-derived class Driver and starts it (startCommunications). Releasing
    // the last reference detaches it from its link before any of its destructors runs. The way to make
    // a driver: a reply from the link's thread meets only a whole object.
    template <class Driver, class... Args> static std::shared_ptr<Driver> create(Args&&... args) {
        std::shared_ptr<Driver> driver(new Driver(std::forward<Args>(args)...), [](Driver* built) {
            static_cast<TLX60Series*>(built)->stopCommunications();
            delete built;
        });
        driver->startCommunications();
        return driver;
    }

    // Registers the driver with its link, which may then start its thread and deliver replies at
    // once, and lets the link send. Later calls do nothing. Only on a driver that is fully built.
    void startCommunications();

    // Appends the client unless it is empty or already registered.
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> client) override;
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override;
    // After the instrument accepted a new address ("SA"): the signature and the link use it from
    // now on. Anything but one hex digit is refused.
    void changeAddress(const std::wstring& addressText) override;
    bool isSimulated() const override;
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> client) override;
    // Hands the command to the link as it is.
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override;
    std::int64_t statusQueryInterval() const override;

    // Hands the reply to its parser and then tells the command's client: the reply's code, or for a
    // status reply the last command the instrument received, with the failure flag clear. The link's
    // TLX60ReplyFrameRule, set by the constructor, has already checked the reply's form. An empty reply
    // (time-out), an unknown code and a parser that throws (a status record of another layout, say)
    // all give an empty text with the failure flag set; the last is logged. A text not starting with
    // "Q" gives an empty text with the flag clear. A command the link refused to send (its line could
    // not be made) reaches its client's refused with the reason, and no parser. A rejected status reply counts as a status that did
    // not come: nothing is stored and no status client is called.
    void processCommandResponse(std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) override;

    // Waits for a status reply, arriving after the call, that shows the element idle (elements 0 and
    // 1: that bath's tray busy bit; any other: the instrument busy bit). True then; false when the
    // time-out passes first. Throws HVXCMN::HVXHardwareException, whose user message is the status
    // word "Not Connected", when the link is lost before or during the wait. Not from the link's thread.
    bool waitWhileBusy(std::uint8_t element, std::chrono::milliseconds timeout);

protected:
    // Throws HVXCMN::HVXInvalidArgumentException without a link. The logger and the simulated
    // device may be empty.
    TLX60Series(const ORVANTA_CMN::InstrumentSignature& signature,
                std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
                std::shared_ptr<ORVANTA_CMN::IErrorLogger> errorLogger,
                std::shared_ptr<HVXCMN::IPortSimulatedDevice> simulatedDevice);

    // Once it returns nothing the link delivers reaches this driver. Never from within a delivery.
    void stopCommunications();

    // Calls refreshStatus of every status client, in order of registration.
    void UpdateStatusClients();
    std::shared_ptr<ORVANTA_CMN::IErrorLogger> GetErrorLogger() const;
    // Hands one error record (now, the level, the message, the tray number, the instrument type and
    // the signature's serial number) to the error logger; nothing without a logger.
    void LogInstrumentError(const std::wstring& message, std::uint8_t tray,
                            HVXCMN::HVXExceptionLevel level) const;

private:
    class LinkReceiver;
    enum class ReplyHandler;
    struct ReplyRoute;

    // The model driver's parsers; each gets a reply text that passed the link's frame rule ("Q", its
    // code and whole bytes of protocol hex digits), and throws on content it cannot take. Some get the whole
    // text, the others the text after its first three characters.
    virtual void SetBathTemperatureParams(const std::wstring& replyText) = 0;
    virtual void SetDefaultWashParams(const std::wstring& replyText) = 0;
    virtual void SetInstrumentParams(const std::wstring& replyData) = 0;
    // Gets the whole status reply and throws unless it holds the record of the signature's firmware;
    // fills the notification with the last command the instrument received.
    virtual void SetLastStatusResponse(const std::wstring& replyText, std::wstring& notification) = 0;
    virtual void SetMethodParams(const std::wstring& replyData) = 0;
    virtual void SetMethodUserInfo(const std::wstring& replyData) = 0;
    virtual void SetMicroBoardInfo(const std::wstring& replyData) = 0;
    virtual void SetMultiTemperatureInfo(const std::wstring& replyData) = 0;
    virtual void SetTubeParams(const std::wstring& replyText) = 0;
    // Passes a pending instrument error on; true when the status reported one.
    virtual bool UpdateErrorClients() = 0;

    // False when the reply is not to be taken (unknown code, malformed, parser failure).
    bool Dispatch(const std::wstring& text, std::wstring& notification);
    void ClearInstrumentError();
    void StatusArrived();
    void CommunicationsLost();

    mutable std::mutex m_signatureMutex;
    ORVANTA_CMN::InstrumentSignature m_signature;
    const std::unique_ptr<LinkReceiver> m_receiver;
    const std::shared_ptr<TLX60CommandResponseClient> m_responseGuard;
    const std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> m_link;
    const std::shared_ptr<HVXCMN::IPortSimulatedDevice> m_simulatedDevice;
    const std::shared_ptr<ORVANTA_CMN::IErrorLogger> m_errorLogger;
    std::atomic<bool> m_started{false};

    std::mutex m_statusClientMutex;
    std::vector<std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>> m_statusClients;

    // Waits on busy bits: woken by every accepted status reply and by the loss of the link.
    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;
    std::uint64_t m_statusReplies = 0;
    bool m_communicationsLost = false;
};

} // namespace TLX60
