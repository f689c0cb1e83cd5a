/*
 * Links a client to a simulator in the same process, with no port in between. SendOutput puts text
 * in a queue, and a thread of the link's own passes it to the recipient in the order sent. The
 * queue, the recipient and the stop flag are shared under m_outputMutex, and each change to them
 * that may let the thread go on is followed by a notification. The thread runs from construction
 * to destruction.
 */
#include "framework/VirtualCommunicationsInterface.h"

#include <iostream>
#include <system_error>
#include <utility>

namespace ORVANTA_CMN {

namespace {
constexpr const wchar_t* kPortOptions = L"128000,n,8,1,0";
}

std::shared_ptr<ICommunicationsInterface>
VirtualCommunicationsInterface::create(std::shared_ptr<ICommandResponseClient> client,
                                       InstrumentSignature signature, unsigned statusReplyLength,
                                       std::shared_ptr<HVXCMN::IPortSimulatedDevice>) {
    // Must be read before client is moved from.
    const bool connect = client != nullptr;
    std::shared_ptr<VirtualCommunicationsInterface> link(
        new VirtualCommunicationsInterface(std::move(client), signature, statusReplyLength));
    if (connect)
        link->ConnectToPort();
    return link;
}

VirtualCommunicationsInterface::VirtualCommunicationsInterface(std::shared_ptr<ICommandResponseClient> client,
                                                               const InstrumentSignature& signature,
                                                               unsigned statusReplyLength)
    : CommunicationsInterface(std::move(client), signature, statusReplyLength, nullptr) {
    // Runs after the members are initialised, as the new thread uses the mutex, condition and
    // queue at once; it is thus ready before create connects.
    StartDataOutputThread();
}

VirtualCommunicationsInterface::~VirtualCommunicationsInterface() {
    std::cout << "VirtualCommunicationsInterface::~VirtualCommunicationsInterface()" << std::endl;
    // The base link is disconnected while the output thread still runs; the join follows before
    // the members it uses are destroyed.
    disconnect();
    StopDataOutputThread();
}

// With null, delivery pauses and texts stay queued until a recipient is set. The recipient is not
// owned. Delivery holds the same mutex, so once this returns the previous recipient is not called
// again.
void VirtualCommunicationsInterface::setSimulatorInput(HVXCMN::IPortWatcher* recipient) {
    {
        std::lock_guard lock(m_outputMutex);
        m_recipient = recipient;
    }
    m_outputCondition.notify_all();
}

std::wstring VirtualCommunicationsInterface::GetPortOptions(const std::wstring&) {
    return kPortOptions;
}

void VirtualCommunicationsInterface::SendOutput(const std::wstring& text) {
    auto lock = HVXCMN::LockOrRaise(m_outputMutex, [] {
        return ResourceFailure("VirtualCommunicationsInterface::SendOutput() : unable to aquire mutex",
                               kMsgCommunicationsResource, HVXCMN::HVXLevel0);
    });
    m_outputQueue.push_back(text);
    // Released before notifying, so the woken thread need not wait for this one to let go of the
    // mutex.
    lock.unlock();
    m_outputCondition.notify_all();
}

void VirtualCommunicationsInterface::StartDataOutputThread() {
    // std::thread reports a failed start as std::system_error, which is passed on here as the
    // library's own resource error.
    try {
        m_outputThread = std::thread(&VirtualCommunicationsInterface::VirtualCommunicationsThread, this);
    } catch (const std::system_error& error) {
        HVXCMN::RaiseThreadResourceError(
            [] {
                return ResourceFailure("VirtualCommunicationsInterface::StartDataOutputThread() : "
                                       "unable to start instrument communications thread",
                                       kMsgThreadNotStarted, HVXCMN::HVXLevel0);
            },
            error);
    }
}

void VirtualCommunicationsInterface::VirtualCommunicationsThread() {
    try {
        std::unique_lock lock(m_outputMutex);
        for (;;) {
            // The condition is checked before sleeping and after each wake-up, so text queued
            // before a recipient was set is not missed and a spurious wake-up does no harm.
            m_outputCondition.wait(
                lock, [this] { return m_outputStop || (m_recipient && !m_outputQueue.empty()); });
            // Stopping comes before delivery: texts still queued are dropped.
            if (m_outputStop)
                return;
            const std::wstring text = m_outputQueue.front();
            // Called with the mutex held, so SendOutput and setSimulatorInput wait until the
            // recipient returns.
            m_recipient->onNewInput(text);
            m_outputQueue.pop_front();
        }
    } catch (...) {
        LogThreadEnd("VirtualCommunicationsInterface::InstrumentCommThread()", std::current_exception());
    }
}

void VirtualCommunicationsInterface::StopDataOutputThread() {
    {
        std::lock_guard lock(m_outputMutex);
        // Set under the mutex, so the change cannot fall between the thread's check of the flag
        // and its going to sleep.
        m_outputStop = true;
    }
    m_outputCondition.notify_all();
    if (m_outputThread.joinable())
        m_outputThread.join();
}

} // namespace ORVANTA_CMN
