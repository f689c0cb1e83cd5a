#include "appcore/dialogs/CDirDlg.h"

#include "appcore/database/ArchiveManager.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/CoreUiTestSupport.h" // one offscreen QApplication for the run
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cdirdlgtest {

namespace ui = platform::ui;
namespace fs = std::filesystem;

// The directory the chooser starts in, and what it was asked to store.
class RecordingArchiveManager final : public ArchiveManager {
public:
    bool checkDiskSpace() override { return false; }
    std::wstring getArchiveDirectory() override { return directory; }
    void startDatabaseThread() override {}
    void stopDatabaseThread() override {}
    Hold holdDatabase() override { return Hold::Unavailable; }
    bool databaseExists() override { return false; }
    void setArchiveDirectory(std::wstring chosen) override { stored.push_back(std::move(chosen)); }
    void selectArchiveDirectory() override {}
    std::wstring holdRefusal() override { return {}; }
    bool holdRefused() override { return false; }
    bool holdsDatabase() override { return false; }
    bool mayChangeDatabase() override { return false; }

    std::wstring directory = L"/var/lib/orvanta/";
    std::vector<std::wstring> stored;
};

// Folders with and without a database file.
class CDirDlgTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("cdirdlg-" + std::to_string(::getpid()));
        for (const char* folder : {"empty", "database", "capitals"})
            fs::create_directories(m_root / folder);
        std::ofstream(m_root / "database" / "samples.mdb") << "x";
        std::ofstream(m_root / "capitals" / "SAMPLES.MDB") << "x";
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::wstring folder(const char* name) const { return (m_root / name).wstring(); }

    fs::path m_root;
};

TEST_F(CDirDlgTest, TakesOnlyAFolderHoldingTheDatabaseAndAsksAgainOtherwise) {
    RecordingArchiveManager manager;
    // The folders chosen one after the other, the last one taken.
    const std::vector<std::wstring> choices = {folder("empty"), folder("capitals"), folder("database")};
    std::vector<std::wstring> startedIn;
    std::vector<std::wstring> messages;
    std::size_t next = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            messages.push_back(request.text);
            EXPECT_EQ(request.flags & 0xF, ui::MB_OK);
            return int(ui::IDOK);
        }
        EXPECT_EQ(request.kind, ui::ModalKind::FolderDialog);
        EXPECT_EQ(request.caption, L"Select Archive Directory");
        EXPECT_EQ(request.text, L"Select");
        startedIn.push_back(request.path);
        request.path = choices.at(next++);
        return int(ui::IDOK);
    });
    CDirDlg dialog(manager);
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(startedIn, (std::vector<std::wstring>{L"/var/lib/orvanta/", folder("empty"), folder("capitals")}));
    const std::wstring refused =
        L"The directory you selected does not contain the database file SAMPLES.MDB.\nPlease select the correct directory.";
    // The file name is matched exactly: SAMPLES.MDB is another file here.
    EXPECT_EQ(messages, (std::vector<std::wstring>{refused, refused}));
    EXPECT_EQ(manager.stored, std::vector<std::wstring>{folder("database")});
    EXPECT_EQ(dialog.chosenFolder(), folder("database"));
}

TEST_F(CDirDlgTest, CancelStoresNothing) {
    RecordingArchiveManager manager;
    ui::ScopedModalHook hook([](ui::ModalRequest&) { return int(ui::IDCANCEL); });
    EXPECT_EQ(CDirDlg(manager).DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(manager.stored.empty());
}

TEST_F(CDirDlgTest, ArchiveManagerStoresTheChosenFolderWithATrailingSeparator) {
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        request.path = folder("database");
        return int(ui::IDOK);
    });
    // The manager stores into the settings key, which the program's set-up creates: the case makes
    // it itself, with a value of its own, so that it holds alone and reads what this run stored.
    const std::wstring settings = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, settings, L"Archive Directory",
                                              L"unset"),
              platform::registry::kSuccess);
    GetArchiveManager()->selectArchiveDirectory();
    std::wstring stored;
    ASSERT_EQ(platform::registry::readString(platform::registry::kLocalMachine, settings, L"Archive Directory",
                                             &stored),
              platform::registry::kSuccess);
    EXPECT_EQ(stored, folder("database") + L"/");
}

// Renders the chooser in each language for a look at it (build-test/artifacts): the real chooser,
// run without the test hook, is captured and cancelled once it shows.
TEST_F(CDirDlgTest, Screenshots) {
    const fs::path artifacts = ORVANTA_ARTIFACT_DIR;
    fs::create_directories(artifacts);
    RecordingArchiveManager manager;
    manager.directory = folder("database");
    for (const char* language : {"en", "fr", "ru"}) {
        platform::resources::setLanguageOverride(language);
        const fs::path file = artifacts / (std::string("CDirDlg.") + language + ".png");
        bool captured = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            chooser->resize(640, 400);
            captured = ui::saveWidgetImage(chooser, file.string());
            chooser->reject();
        });
        poll.start(50);
        EXPECT_EQ(CDirDlg(manager).DoModal(), ui::IDCANCEL);
        EXPECT_TRUE(captured);
    }
    platform::resources::setLanguageOverride("en");
}

} // namespace cdirdlgtest
