#pragma once

// For the framework's tests: a data folder and registry of their own, and running the GUI
// thread's events and messages until something holds.

#include "platform/system/Messages.h"
#include "platform/system/Registry.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/PdfText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace frameworktest {

using namespace std::chrono_literals;

// Generous: the machine running the tests may be busy.
constexpr auto kDeadline = 20s;

inline bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        platform::messages::Message message;
        while (platform::messages::peekMessage(&message))
            platform::messages::dispatchMessage(message);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs until the condition holds for as long as the work gets on: false only when the progress
// figure stood still for the whole limit (a hung worker), however long a loaded machine takes.
template <class Progress>
bool runWhileProgressing(const std::function<bool()>& condition, Progress progress,
                         std::chrono::milliseconds limit = kDeadline) {
    for (auto last = progress();;) {
        if (runUntil([&] { return condition() || progress() != last; }, limit) && condition())
            return true;
        if (progress() == last)
            return condition();
        last = progress();
    }
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of a printed PDF as pdftotext lays it out; false when pdftotext did not finish.
inline bool pdfText(const std::filesystem::path& pdf, QString& page) {
    const std::optional<std::string> text = pdftext::read(pdf.string());
    if (!text)
        return false;
    page = QString::fromStdString(*text);
    return true;
}

// Prints view through its print dialog into pdf and reads the text back; false when no PDF came.
template <class View>
bool printedText(View& view, const std::filesystem::path& pdf, QString& page) {
    {
        platform::ui::ScopedModalHook hook([&](platform::ui::ModalRequest& request) {
            if (request.kind != platform::ui::ModalKind::PrintDialog)
                return int(platform::ui::IDCANCEL);
            request.path = pdf.wstring();
            return int(platform::ui::IDOK);
        });
        view.OnFilePrint();
    }
    return std::filesystem::exists(pdf) && pdfText(pdf, page);
}

class DataFolderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-plugins-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        platform::registry::resetForTests();
    }
    void TearDown() override {
        platform::registry::resetForTests();
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }
    std::filesystem::path m_home;
};

} // namespace frameworktest
