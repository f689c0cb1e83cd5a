#pragma once

// For the export plug-ins' pass tests: the stored text of a time, an output file cleared of an
// earlier run, and one fixed pass of a module into a file port.

#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "appcore/tests/ArchiveTestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

} // namespace exporttest
