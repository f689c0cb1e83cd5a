#pragma once

// What the tray-run tests of the family's builds watch: the tray and action events a run reports, and
// the rows it stored in the test samples.mdb.

#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/tests/ArchiveTestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace LX_41::test {

// Counts the finished trays by side (even trays left, odd right) and the finished actions, and keeps
// the status texts, by side for the samples' and all together with the actions'.
class TrayRunEvents : public TrayWatcher, public ActionWatcher {
public:
    void trayStarted(int) override {}
    void trayFinished(int tray) override { ++finished[std::size_t(tray % 2)]; }
    void sampleFinished(int, int) override {}
    void sampleStarted(int, int) override {}
    void sampleStatus(int tray, int, std::wstring text) override {
        std::lock_guard lock(m_mutex);
        m_statuses[std::size_t(tray % 2)].push_back(text);
        m_texts.push_back(text);
    }
    void sampleUpdated(int, int) override {}
    void actionBegun(std::wstring) override {}
    void actionStatus(std::wstring, std::wstring text) override {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    void actionFinished(std::wstring) override { ++actionsFinished; }
    // Whether a sample or an action showed the text.
    bool Saw(const std::wstring& text) {
        std::lock_guard lock(m_mutex);
        return std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end();
    }
    // Whether a sample of the side's trays showed the text.
    bool Saw(int side, const std::wstring& text) {
        std::lock_guard lock(m_mutex);
        const auto& list = m_statuses[std::size_t(side)];
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    std::array<std::atomic<int>, 2> finished{};
    std::atomic<int> actionsFinished{0};

private:
    std::mutex m_mutex;
    std::array<std::vector<std::wstring>, 2> m_statuses;
    std::vector<std::wstring> m_texts;
};

struct SampleRow {
    std::wstring description, tray;
    double temperature = 0;
    std::int64_t valid = -1, position = 0;
};

// The stored samples by description.
inline std::vector<SampleRow> StoredSamples() {
    auto connection = archivetest::TestHome::instance().open();
    platform::database::Statement statement(
        connection, "SELECT Description, Tray, \"Average Temperature\", Valid, \"Tray Position\" FROM Samples "
                    "ORDER BY Description");
    std::vector<SampleRow> rows;
    while (statement.step()) {
        const auto text = [&](int i) {
            const std::string t = statement.columnText(i);
            return std::wstring(t.begin(), t.end());
        };
        rows.push_back({text(0), text(1), statement.columnDouble(2), statement.columnInt64(3), statement.columnInt64(4)});
    }
    return rows;
}

} // namespace LX_41::test
