#pragma once

#include "framework/CommunicationsInterface.h"
#include "platform/system/Export.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ORVANTA_CMN {

// A link without a port: its output thread hands each sent text, in order, to the recipient attached
// with setSimulatorInput (a simulated instrument), which answers through the link's portWatcher.
// Without a recipient the texts wait. The baud rate counted for time-outs is 128,000.
class ORVANTA_EXPORT VirtualCommunicationsInterface : public CommunicationsInterface {
public:
    // The device is accepted for symmetry with the other links and not used.
    static std::shared_ptr<ICommunicationsInterface>
    create(std::shared_ptr<ICommandResponseClient> client, InstrumentSignature signature,
           unsigned statusReplyLength, std::shared_ptr<HVXCMN::IPortSimulatedDevice> device);

    ~VirtualCommunicationsInterface() override;

    // The recipient is called on the output thread with the output mutex held, so it may answer at
    // once through portWatcher but must not call setSimulatorInput from there. Null detaches it;
    // once that returns the old recipient is not called again.
    void setSimulatorInput(HVXCMN::IPortWatcher* recipient) override;

protected:
    // Starts the output thread.
    VirtualCommunicationsInterface(std::shared_ptr<ICommandResponseClient> client,
                                   const InstrumentSignature& signature, unsigned statusReplyLength);

    std::wstring GetPortOptions(const std::wstring& portName) override;
    void SendOutput(const std::wstring& text) override;

private:
    void StartDataOutputThread();
    void VirtualCommunicationsThread();
    void StopDataOutputThread();

    std::mutex m_outputMutex;
    std::condition_variable m_outputCondition;
    std::deque<std::wstring> m_outputQueue;
    HVXCMN::IPortWatcher* m_recipient = nullptr;
    bool m_outputStop = false;
    std::thread m_outputThread;
};

} // namespace ORVANTA_CMN
