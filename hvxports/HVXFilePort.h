#pragma once

#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "platform/system/Export.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace HVXCMN {

// Port kind 2: appends every text sent to the file whose path is the port's name. The write thread
// opens the file, writes one text and closes it again, so other programs can read the file at any
// time. It never produces input. Reached through IPortManager; exported only so that tests can
// drive one directly.
//
// A text whose file cannot be opened or written (its folder gone, a full disk) is tried again each
// second (setRetryInterval); a text written in part is cut off the file first, so the file ends in
// the last whole text. A lasting failure is logged once, and watchers that implement
// IPortOutputWatcher hear when writes fail and when they succeed again. While a failed text waits,
// and while kMaxQueued texts wait, new output is refused, so that a caller never takes for written
// what may not be and nothing taken is dropped; outputWritten tells a caller when what it handed
// over is in the file. Closing the port discards what waits (logged), and waiting texts do not count
// as a watcher, so the manager closes the port when its watchers are gone.
class ORVANTA_EXPORT HVXFilePort : public IPort, public IPortTalker {
public:
    static constexpr std::size_t kMaxQueued = 256;

    // Starts the write thread; nothing is opened yet.
    explicit HVXFilePort(const std::wstring& name);
    HVXFilePort(const HVXFilePort&) = delete;
    HVXFilePort& operator=(const HVXFilePort&) = delete;
    ~HVXFilePort() override;

    // Tries the file once for a new watcher: false when it cannot be opened for appending.
    bool addPortWatcher(IPortWatcher& watcher, unsigned address) override;
    void disconnect() override;
    // The watchers only.
    unsigned getWatcherCount() const override;
    void getPortState(std::wstring& state) const override;
    std::wstring getPortType() const override;
    bool isAddressAvailable(unsigned address) const override;
    void removePortWatcher(IPortWatcher& watcher) override;
    bool setMaxWatchers(unsigned maximum) override;
    void setPortState(const std::wstring& state) override;

    void allowOutput() override;
    // Appends the text (its characters' low 8 bits) to the queue; false while the text at the front
    // waits for a retry of its failed open or write, while kMaxQueued texts wait, and once the write
    // thread has ended. The device and front are ignored.
    bool sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>& device,
                    bool front) override;
    std::uint64_t outputTaken() const override;
    std::uint64_t outputWritten() const override;

    // How long a text whose file cannot be opened or written waits before it is tried again (kRetryInterval
    // unless changed); the wait under way keeps its length.
    void setRetryInterval(std::chrono::milliseconds interval);

    // For tests: asked before each open and each write of the write thread (opening tells which). A
    // non-zero errno value makes it fail with that error; a failed write first writes half of what it
    // has left, as a disk that fills up does.
    using FaultHook = std::function<int(bool opening)>;
    void setFaultHook(FaultHook hook);

private:
    // Waits after a failed open before the same text is tried again.
    static constexpr std::chrono::milliseconds kRetryInterval{1000};

    // Whether the file can be opened for appending (created when missing).
    bool Connect();
    void WriteThread();
    // Appends the text; throws std::system_error when the file cannot be opened (openFailed set) or
    // written (what was written of the text is cut off again).
    void writeText(const std::string& text, bool& openFailed) const;
    // The hook's verdict on the next open or write; 0 without a hook.
    int injectedFault(bool opening) const;
    // Tells the watchers that implement IPortOutputWatcher that writes fail (those not told yet) or
    // that a text was written again (those told), one at a time with no lock held.
    void tellWatchers(bool failing, const std::error_code& cause, bool opening);
    void stopWriteThread();
    // The write thread is ending after an error it cannot retry: output is refused from now on. Set
    // before the error is logged, so whoever sees the log sees the refusal.
    void markWriterFailed();

    const std::wstring m_portName;
    // The name as a file system path (UTF-8); also the source of technical texts.
    const std::string m_path;

    mutable std::mutex m_mutex; // guards everything below
    std::chrono::milliseconds m_retryInterval = kRetryInterval;
    FaultHook m_faultHook;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue; // kMaxQueued at most; the front one until it is written
    std::uint64_t m_taken = 0;       // texts taken since the port was made
    std::uint64_t m_written = 0;     // of those, written (in order)
    struct Watcher {
        unsigned address = 0;
        bool toldFailing = false; // told that writes fail, not yet that they succeed again
    };
    std::map<IPortWatcher*, Watcher> m_watchers;
    IPortWatcher* m_telling = nullptr; // the watcher the write thread is calling
    std::condition_variable m_told;    // m_telling cleared
    bool m_stop = false;
    bool m_writerFailed = false;
    bool m_failing = false; // the front one's open or write failed; it waits for its retry (set before the log)
    std::thread m_writeThread;
};

} // namespace HVXCMN
