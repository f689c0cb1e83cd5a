#pragma once

// The main program's sink for the exceptions that worker threads of the newer libraries log instead
// of throwing (installed with InitializeAppExcptnLogger at start): each one is appended with its
// time as one line to kFileName in the data folder, so that such failures do not vanish. The
// folder is looked up at each write, so the file follows ORVANTA_HOME. Any thread.

#include "utilities/IAppExceptionLogger.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class ExceptionLogFile : public HVXCMN::IAppExceptionLogger {
public:
    static constexpr char kFileName[] = "exceptions.log";

    static std::filesystem::path path();
    // The process's one sink, shared by whoever logs.
    static std::shared_ptr<ExceptionLogFile> shared();

    // "<time of the exception>  <technical text>", then "  [<user message>]" when it has its own.
    void logException(const HVXCMN::HVXException& exception) override;
    // A failure that is no HVXException, stamped with the time now.
    void logText(std::string_view text);

private:
    void append(const std::string& line);

    std::mutex m_mutex; // one line at a time, whole
};
