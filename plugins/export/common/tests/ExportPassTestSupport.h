#pragma once

// For the export plug-ins' pass tests: the stored text of a time, an output file cleared of an
// earlier run, one fixed pass of a module into a file port, faults of a file port at random, and a
// file port whose folder is made only after some passes.

#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "plugins/framework/CASCIIPortOutput.h"
#include "plugins/framework/CAnalysisTable.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "hvxports/HVXFilePort.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"

#include <QCoreApplication>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace exporttest {

// A time as the Timestamp column stores it: "YYYY-MM-DD hh:mm:ss".
inline std::string storedText(const boost::posix_time::ptime& time) {
    std::string text = boost::posix_time::to_iso_extended_string(time);
    text[10] = ' ';
    return text.substr(0, 19);
}

// A file of the test home's "Out" folder; the folder exists, the file does not.
inline std::filesystem::path freshOutputFile(const char* name) {
    const auto file = archivetest::TestHome::instance().folder() / "Out" / name;
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove(file);
    return file;
}

// The program's shown main frame, which an export's window opens in; closed again, with the windows
// it still holds, when the host goes.
class ExportWindowHost {
public:
    ExportWindowHost() : m_frame(new platform::ui::CMDIFrameWnd()) { // frames delete themselves
        m_loaded = m_frame->LoadFrame(0);
        m_application.m_pMainWnd = m_frame;
        if (m_loaded) {
            m_frame->MoveWindow(0, 0, 1200, 500);
            m_frame->ShowWindow(platform::ui::SW_SHOW);
        }
        CAnalysisTable::setCloseAnalysis([](Analysis*) {});
    }
    ExportWindowHost(const ExportWindowHost&) = delete;
    ExportWindowHost& operator=(const ExportWindowHost&) = delete;
    ~ExportWindowHost() {
        m_application.m_pMainWnd = nullptr;
        m_frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CAnalysisTable::setCloseAnalysis({});
    }

    bool loaded() const { return m_loaded; }

private:
    platform::ui::CWinApp m_application;
    platform::ui::CMDIFrameWnd* m_frame;
    bool m_loaded = false;
};

// Asks the module for a pass and waits until it has run one, for as long as the pass gets on: a pass
// of many rows at the worker's low priority takes long on a busy machine. False when the worker got
// no further for the whole deadline.
template <class Module>
bool passOnce(Module& module) {
    const int before = module.passes();
    module.Refresh();
    return frameworktest::runWhileProgressing([&] { return module.passes() > before; },
                                              [&] { return module.progress(); });
}

// One fixed pass of a new Module with the settings text: output holds just expected when the
// worker is done, and nothing was reported.
template <class Module>
void expectFixedPass(const std::wstring& settingsText, const std::filesystem::path& output, const std::string& expected) {
    std::filesystem::remove(output);
    Module module;
    module.SetConfiguration(settingsText);
    frameworktest::RowKeys view;
    module.attachView(&view);
    module.RestartExport();
    ASSERT_TRUE(module.hasPort(output.wstring()));
    module.Refresh();
    EXPECT_TRUE(frameworktest::runUntil([&] { return frameworktest::fileText(output) == expected; }))
        << frameworktest::fileText(output);
    EXPECT_TRUE(frameworktest::runUntil([&] { return !module.workerRunning(); }));
    EXPECT_TRUE(module.reasons.empty());
    module.attachView(nullptr);
}

// Runs its action when the scope ends, however it ends: a file port outlives the test that put a
// fault hook into it.
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> action) : m_action(std::move(action)) {}
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;
    ~AtScopeEnd() { m_action(); }

private:
    std::function<void()> m_action;
};

// Passes (pass() runs one and tells whether it ran) until each file holds its text, 80 at most; after
// each pass, once the ports have written what they took (written(), waited for while the files grow),
// between() runs. True when the files came to hold their texts.
inline bool passUntilFilesHold(const std::function<bool()>& pass,
                               const std::vector<std::pair<std::filesystem::path, std::string>>& expected,
                               const std::function<bool()>& written, const std::function<void()>& between) {
    const auto hold = [&] {
        for (const auto& [file, text] : expected) {
            if (frameworktest::fileText(file) != text)
                return false;
        }
        return true;
    };
    const auto sizes = [&] {
        std::uintmax_t total = 0;
        for (const auto& [file, text] : expected) {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(file, error);
            total += error ? 0 : size;
        }
        return total;
    };
    for (int passes = 0; passes < 80 && !hold(); ++passes) {
        if (!pass() || !frameworktest::runWhileProgressing(written, sizes))
            return false;
        between();
    }
    return hold();
}

// Opens and writes of a file port that fail in runs, at moments a seeded generator picks: an open
// with "no such file", a write (after half of it) with "no space". The first open waits until
// release(), so that a whole pass meets a port that cannot write.
class FaultPlan {
public:
    explicit FaultPlan(unsigned seed) : m_random(seed) {}
    int next(bool opening) {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return m_release; });
        if (m_first) {
            m_first = false;
            m_left = 20;
        } else if (m_left == 0 && std::uniform_int_distribution<int>(0, 79)(m_random) == 0) {
            m_left = std::uniform_int_distribution<int>(1, 20)(m_random);
        }
        if (m_left == 0)
            return 0;
        --m_left;
        return opening ? ENOENT : ENOSPC;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::mt19937 m_random;
    bool m_release = false;
    bool m_first = true;
    int m_left = 0;
};

// The file port an export writes through, opened alongside the export's own watcher, its opens and
// writes failing as a FaultPlan of the seed says (retried at once); when it goes, the plan is let
// go, the hook taken out and its watcher removed.
class FaultyFilePort {
public:
    FaultyFilePort(HVXCMN::IPortManager& ports, const std::filesystem::path& file, unsigned seed)
        : m_ports(ports), m_name(file.wstring()), m_faults(std::make_shared<FaultPlan>(seed)) {
        m_talker = ports.openPort(m_name, HVXCMN::HVXPortFile, m_watcher, 0);
        m_port = dynamic_cast<HVXCMN::HVXFilePort*>(m_talker);
        if (!m_port)
            return;
        m_port->setRetryInterval(std::chrono::milliseconds(1));
        m_port->setFaultHook([faults = m_faults](bool opening) { return faults->next(opening); });
    }
    FaultyFilePort(const FaultyFilePort&) = delete;
    FaultyFilePort& operator=(const FaultyFilePort&) = delete;
    ~FaultyFilePort() {
        m_faults->release();
        if (!m_port)
            return;
        m_port->setFaultHook({});
        m_ports.removePortWatcher(m_name, m_watcher);
    }
    bool opened() const { return m_port != nullptr; }
    HVXCMN::IPortTalker& talker() { return *m_talker; }
    // The first failing open goes on.
    void release() { m_faults->release(); }

    // Passes (pass() runs one and tells whether it ran) until the file holds expected, each once the
    // port has written what it took: true when the file came to hold it.
    bool passUntilFileHolds(const std::function<bool()>& pass, const std::string& expected) {
        return passUntilFilesHold(pass, {{std::filesystem::path(m_name), expected}},
                                  [&] { return m_talker->outputWritten() == m_talker->outputTaken(); }, [] {});
    }

private:
    HVXCMN::IPortManager& m_ports;
    const std::wstring m_name;
    std::shared_ptr<FaultPlan> m_faults;
    CDummyWatcher m_watcher;
    HVXCMN::IPortTalker* m_talker = nullptr;
    HVXCMN::HVXFilePort* m_port = nullptr;
};

// A file port whose folder is missing when the export opens: made after as many passes (one to four)
// as a generator of the seed picks. Once the export has obtained the port, its opens and writes fail
// as a FaultPlan of the seed says.
class LateFilePort {
public:
    LateFilePort(HVXCMN::IPortManager& ports, const std::filesystem::path& file, unsigned seed)
        : m_ports(ports), m_file(file), m_seed(seed) {
        std::mt19937 random(seed);
        m_missingPasses = std::uniform_int_distribution<int>(1, 4)(random);
        std::filesystem::remove_all(file.parent_path());
    }
    // After each pass: the folder is made once its passes are over, and the faults go in once the
    // export has the port (obtained tells).
    void afterPass(const std::function<bool()>& obtained) {
        if (++m_passes == m_missingPasses)
            std::filesystem::create_directories(m_file.parent_path());
        if (!m_faulty && obtained()) {
            m_faulty = std::make_unique<FaultyFilePort>(m_ports, m_file, m_seed);
            m_faulty->release();
        }
    }
    // Whether the port, when the export has it, has written every text it took.
    bool written() { return !m_faulty || m_faulty->talker().outputWritten() == m_faulty->talker().outputTaken(); }

private:
    HVXCMN::IPortManager& m_ports;
    const std::filesystem::path m_file;
    const unsigned m_seed;
    int m_missingPasses = 1;
    int m_passes = 0;
    std::unique_ptr<FaultyFilePort> m_faulty;
};

} // namespace exporttest
