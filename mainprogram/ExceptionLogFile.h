#pragma once

// The main program's sink for the exceptions that worker threads of the newer libraries log instead
// of throwing (installed with InitializeAppExcptnLogger at start): each one is appended with its
// time as one line to kFileName in the data folder, so that such failures do not vanish. The
// folder is looked up at each write, so the file follows ORVANTA_HOME. Any thread.
//
// Lines the file does not take (its disk full, say) are kept in memory, at most kMostKept, and
// written first, in order, by the next line or by a retry every kRetryPeriod, once the file takes
// them; nothing of a line the disk cut short stays in the file.

#include "utilities/IAppExceptionLogger.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class ExceptionLogFile : public HVXCMN::IAppExceptionLogger {
public:
    static constexpr char kFileName[] = "exceptions.log";
    static constexpr std::size_t kMostKept = 10'000;
    static constexpr std::chrono::seconds kRetryPeriod{3};

    ExceptionLogFile() = default;
    // Stops the retry; the lines still kept are tried once more.
    ~ExceptionLogFile() override;
    ExceptionLogFile(const ExceptionLogFile&) = delete;
    ExceptionLogFile& operator=(const ExceptionLogFile&) = delete;

    static std::filesystem::path path();
    // The process's one sink, shared by whoever logs.
    static std::shared_ptr<ExceptionLogFile> shared();

    // "<time of the exception>  <technical text>", then "  [<user message>]" when it has its own.
    void logException(const HVXCMN::HVXException& exception) override;
    // A failure that is no HVXException, stamped with the time now.
    void logText(std::string_view text);

private:
    void append(const std::string& line);
    // Writes the kept lines; false when the file did not take them. Under m_mutex.
    bool writeKept();
    void retryUntilWritten();

    std::mutex m_mutex; // one line at a time, whole, and in order
    std::deque<std::string> m_kept; // lines with their line breaks, oldest first
    std::size_t m_dropped = 0;      // kept lines dropped past kMostKept since the file last took them
    std::condition_variable m_stop;
    bool m_stopping = false;
    bool m_retrying = false;
    std::thread m_retry;
};
