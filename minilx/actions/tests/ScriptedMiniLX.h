#pragma once

// A scripted MiniLX behind a simulated serial port, and a watcher that keeps what an action tells.

#include "appcore/instruments/ActionWatcher.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace MINI_LX::test {

// Answers every line with a status of the real layout built from the scripted fields; a C command's
// reply carries its acknowledgement (0 accepted, 129 refused; "ZZ" as code letters when the code is
// told to stay unanswered), queries get their bare reply.
class ScriptedMiniLX : public HVXCMN::IPortSimulatedDevice {
public:
    void cleanUp() override {}
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        std::lock_guard lock(m_mutex);
        m_recipient = recipient;
    }
    void write(const std::string& bytes) override {
        std::string replies;
        HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_partial += bytes;
            for (std::size_t end; (end = m_partial.find('\r')) != std::string::npos;) {
                const std::string line = m_partial.substr(0, end);
                m_partial.erase(0, end + 1);
                m_lines.push_back(line.substr(2, 3));
                if (m_onCommand)
                    m_onCommand(line.substr(2, 3), line.substr(5), m_status);
                if (!silent)
                    replies += replyFor(line.substr(2, 3));
            }
            recipient = m_recipient;
        }
        if (recipient && !replies.empty())
            recipient->write(replies);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::size_t count(const std::string& code) {
        std::lock_guard lock(m_mutex);
        return std::size_t(std::count(m_lines.begin(), m_lines.end(), code));
    }
    void set(std::function<void(std::string&)> change) {
        std::lock_guard lock(m_mutex);
        change(m_status);
    }
    void tube(std::uint8_t state, std::uint8_t sensors = 0) {
        set([&](std::string& s) { s[16] = char(state), s[18] = char(sensors); });
    }
    void cup(bool up, std::uint8_t position = 0, std::uint8_t mode = 0) {
        set([&](std::string& s) { s[17] = char((up ? 0x80 : 0) | mode << 5 | position); });
    }
    void reading(std::uint16_t counter, double temperature) {
        const int t = int(temperature * 100 + 0.5);
        set([&](std::string& s) { s[0] = char(counter >> 8), s[1] = char(counter), s[2] = char(t >> 8), s[3] = char(t); });
    }
    std::atomic<bool> silent{false};
    std::atomic<int> refuse{0}, error{0};
    // A C code whose acknowledgement never comes; set under the lock, as the port's thread reads it.
    void setUnanswered(std::string code) {
        std::lock_guard lock(m_mutex);
        unanswered = std::move(code);
    }
    // What the instrument does on a command (code, hex payload, status bytes), called on the port's
    // thread under the peer's lock.
    using CommandScript = std::function<void(const std::string&, const std::string&, std::string&)>;
    void SetOnCommand(CommandScript script) {
        std::lock_guard lock(m_mutex);
        m_onCommand = std::move(script);
    }
    CommandScript OnCommandScript() {
        std::lock_guard lock(m_mutex);
        return m_onCommand;
    }
    // A script that uses a test's locals is taken back before they go: the port still hands the
    // peer the driver's last lines after the test body has ended, until the fixture closes it.
    class [[nodiscard]] CommandHook {
    public:
        explicit CommandHook(ScriptedMiniLX& peer) : m_peer(peer) {}
        CommandHook(const CommandHook&) = delete;
        CommandHook& operator=(const CommandHook&) = delete;
        ~CommandHook() { m_peer.SetOnCommand(nullptr); }

    private:
        ScriptedMiniLX& m_peer;
    };
    CommandHook OnCommand(CommandScript script) {
        SetOnCommand(std::move(script));
        return CommandHook(*this);
    }

private:
    CommandScript m_onCommand;
    std::string unanswered;
    std::string replyFor(const std::string& code) {
        if (code[0] == 'Q' && code != "QST")
            return "-1" + code + "\r";
        std::string data = m_status;
        if (code[0] == 'C') {
            m_last = code == unanswered ? "ZZ" : code.substr(1);
            data[24] = char(refuse.exchange(0) ? 129 : 0);
        }
        if (const int e = error.exchange(0))
            data[24] = char(e);
        data[25] = m_last[0], data[26] = m_last[1];
        const std::wstring hex = LX_41::HexEncode(data);
        return "-1QST" + std::string(hex.begin(), hex.end()) + "\r";
    }

    std::mutex m_mutex;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::string m_partial, m_last = "ST";
    // Ready, target 40.00 degrees, idle, cup up.
    std::string m_status = [] {
        std::string s(27, '\0');
        s[4] = 0x0F, s[5] = char(0xA0), s[15] = 0x02, s[17] = char(0x80);
        return s;
    }();
    std::vector<std::string> m_lines;
};

class Watcher : public ActionWatcher {
public:
    void actionBegun(std::wstring) override { ++begun; }
    void actionFinished(std::wstring) override { ++finished; }
    void actionStatus(std::wstring context, std::wstring text) override {
        std::lock_guard lock(m_mutex);
        contexts.push_back(context);
        texts.push_back(text);
    }
    std::vector<std::wstring> Texts() {
        std::lock_guard lock(m_mutex);
        return texts;
    }
    // The status calls' contexts that are one of the marks.
    std::vector<std::wstring> Marks(std::initializer_list<const wchar_t*> marks) {
        std::lock_guard lock(m_mutex);
        std::vector<std::wstring> found;
        for (const std::wstring& context : contexts)
            if (std::find(marks.begin(), marks.end(), context) != marks.end())
                found.push_back(context);
        return found;
    }
    std::vector<std::wstring> texts, contexts;
    std::mutex m_mutex;
    std::atomic<int> begun{0}, finished{0};
};

} // namespace MINI_LX::test
