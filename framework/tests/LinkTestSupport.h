#pragma once

// Shared pieces of the communication-link tests: a command with chosen properties, a command client
// and a response client that record what reaches them, and waits with deadlines on both.

#include "framework/ICommandClient.h"
#include "framework/ICommandResponse.h"
#include "framework/ICommandResponseClient.h"
#include "framework/IInstrumentCommand.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace linktest {

// Long enough for a loaded sanitizer build, short enough that a lost event fails the test quickly.
constexpr std::chrono::seconds kEventDeadline{10};

class TestCommand : public ORVANTA_CMN::IInstrumentCommand {
public:
    TestCommand(std::wstring text, unsigned replyLength, unsigned responseTimeout,
                std::shared_ptr<ORVANTA_CMN::ICommandClient> client = nullptr)
        : m_text(std::move(text)), m_replyLength(replyLength), m_responseTimeout(responseTimeout),
          m_client(std::move(client)) {}

    std::wstring commandText() override { return m_text; }
    const std::wstring& commandType() override { return m_type; }
    std::shared_ptr<ORVANTA_CMN::ICommandClient> commandClient() override { return m_client; }
    unsigned expectedReplyLength() override { return m_replyLength; }
    void setCommandClient(std::shared_ptr<ORVANTA_CMN::ICommandClient> client) override { m_client = client; }
    void applyContext(const std::wstring&) override {}
    unsigned responseTimeout() override { return m_responseTimeout; }

private:
    const std::wstring m_text;
    const std::wstring m_type = L"TC";
    const unsigned m_replyLength;
    const unsigned m_responseTimeout;
    std::shared_ptr<ORVANTA_CMN::ICommandClient> m_client;
};

// Names the command a response was delivered for.
class TagClient : public ORVANTA_CMN::ICommandClient {
public:
    explicit TagClient(std::wstring tag) : m_tag(std::move(tag)) {}
    void notify(const std::wstring&, bool) override {}
    const std::wstring& tag() const { return m_tag; }

private:
    const std::wstring m_tag;
};

struct Delivered {
    std::wstring tag; // of the command's TagClient; empty when the response had no client
    std::wstring text;
    std::string refusal; // what() of the response's refusal; empty when there is none
};

inline std::string refusalText(const std::exception_ptr& refusal) {
    if (!refusal)
        return {};
    try {
        std::rethrow_exception(refusal);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "?";
    }
}

class RecordingResponseClient : public ORVANTA_CMN::ICommandResponseClient {
public:
    void processCommandResponse(std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) override {
        const auto client = std::dynamic_pointer_cast<TagClient>(response->commandClient());
        {
            std::lock_guard lock(m_mutex);
            m_responses.push_back({client ? client->tag() : std::wstring(), response->responseText(),
                                   refusalText(response->refusal())});
        }
        m_changed.notify_all();
    }

    void signalCommunicationsLoss() override {
        {
            std::lock_guard lock(m_mutex);
            ++m_losses;
            m_responsesAtLoss.push_back(m_responses.size());
        }
        m_changed.notify_all();
    }

    bool waitForResponses(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventDeadline, [&] { return m_responses.size() >= count; });
    }

    bool waitForLosses(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventDeadline, [&] { return m_losses >= count; });
    }

    std::vector<Delivered> responses() {
        std::lock_guard lock(m_mutex);
        return m_responses;
    }

    int losses() {
        std::lock_guard lock(m_mutex);
        return m_losses;
    }

    // How many responses had been delivered when each loss was signalled.
    std::vector<std::size_t> responsesAtLoss() {
        std::lock_guard lock(m_mutex);
        return m_responsesAtLoss;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Delivered> m_responses;
    std::vector<std::size_t> m_responsesAtLoss;
    int m_losses = 0;
};

// Receives what the threads of the test program log.
class RecordingLogSink : public HVXCMN::IAppExceptionLogger {
public:
    void logException(const HVXCMN::HVXException& exception) override {
        const auto* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(exception);
        {
            std::lock_guard lock(m_mutex);
            m_levels.push_back(level ? int(*level) : -1);
            m_texts.push_back(exception.what());
        }
        m_changed.notify_all();
    }

    bool waitForEntries(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventDeadline, [&] { return m_levels.size() >= count; });
    }

    // The first entry from position `from` on that `matches` accepts, or empty text when none comes
    // in time: other entries (a time-out under load, say) may be logged around the awaited one.
    std::string waitForEntry(std::size_t from, const std::function<bool(const std::string&)>& matches) {
        std::unique_lock lock(m_mutex);
        std::string found;
        m_changed.wait_for(lock, kEventDeadline, [&] {
            for (; from < m_texts.size(); ++from)
                if (matches(m_texts[from])) {
                    found = m_texts[from];
                    return true;
                }
            return false;
        });
        return found;
    }

    std::vector<int> levels() {
        std::lock_guard lock(m_mutex);
        return m_levels;
    }

    std::vector<std::string> texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_levels;
    std::vector<std::string> m_texts;
};

// The program's one sink, installed by whichever test file asks first, before the logger is made.
inline const std::shared_ptr<RecordingLogSink>& installedLogSink() {
    static const std::shared_ptr<RecordingLogSink> sink = [] {
        auto made = std::make_shared<RecordingLogSink>();
        HVXCMN::InitializeAppExcptnLogger(made);
        return made;
    }();
    return sink;
}

} // namespace linktest
