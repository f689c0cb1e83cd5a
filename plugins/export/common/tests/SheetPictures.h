#pragma once

// For the export plug-ins' tests: the module's own configuration sheet, run as its configuration
// action runs it, with each of its pages saved as a picture in the build's artifacts folder.

#include "plugins/framework/CASCIIPortOutput.h"
#include "plugins/framework/FrameworkResources.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Modules.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/TestSupport.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace exporttest {

// <build>/artifacts: beside the folder ctest names, or beside the test program's folder.
inline std::filesystem::path artifactFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    const std::filesystem::path bin =
        dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
    return bin.parent_path() / "artifacts";
}

// Runs the module's configuration (cancelled) and saves its pages as <name>_<page>.png; returns the
// pictures that were written and read back.
inline std::vector<std::filesystem::path> SaveSheetPages(CASCIIPortOutput& module, const std::string& name) {
    archivetest::TestHome::instance(); // the sample filter page lists what samples.mdb holds
    const std::filesystem::path folder = artifactFolder();
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> written;
    platform::ui::ScopedModalHook hook([&](platform::ui::ModalRequest& request) {
        if (request.kind == platform::ui::ModalKind::MessageBox)
            return int(platform::ui::IDOK);
        auto& sheet = *static_cast<platform::ui::CPropertySheet*>(request.window);
        for (int page = 0; page < sheet.GetPageCount(); ++page) {
            sheet.SetActivePage(page);
            const std::filesystem::path file = folder / (name + "_" + std::to_string(page + 1) + ".png");
            if (platform::ui::saveWindowImage(sheet, file.string()) &&
                !QImage(QString::fromStdString(file.string())).isNull())
                written.push_back(file);
        }
        return int(platform::ui::IDCANCEL);
    });
    // The sheet's pages are the framework's.
    platform::ui::ResourceModuleScope resources(FrameworkModule());
    module.RunConfiguration();
    return written;
}

} // namespace exporttest
