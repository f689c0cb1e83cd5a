#include "mainprogram/setup/DataFolderSetup.h"

#include "appcore/database/ArchiveManager.h"
#include "appcore/database/CArchiveManager.h"
#include "appcore/security/CSecurityManager.h"
#include "appcore/security/PasswordHash.h"
#include "mainprogram/tests/ProgramRun.h"
#include "platform/database/Connection.h"
#include "platform/database/Statement.h"
#include "platform/system/Clock.h"
#include "platform/system/Registry.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/UiDefs.h"
#include "tlx60/emulator/DeliveredState.h"
#include "tlx60/emulator/Model.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace reg = platform::registry;
namespace ui = platform::ui;

namespace {

class DataFolderSetupTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-init-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        reg::resetForTests();
        APPCORE::PasswordHash::useMinimalCostForTests(true);
    }
    void TearDown() override {
        reg::resetForTests();
        std::filesystem::remove_all(m_home);
        std::filesystem::remove_all(copyOfHome());
    }

    std::filesystem::path copyOfHome() const { return m_home.string() + "-copy"; }
    // Copies the data folder and works in the copy from now on.
    std::filesystem::path useCopyOfHome() const {
        const std::filesystem::path copy = copyOfHome();
        std::filesystem::copy(m_home, copy, std::filesystem::copy_options::recursive);
        ::setenv("ORVANTA_HOME", copy.c_str(), 1);
        reg::resetForTests(); // the copy's registry files
        return copy;
    }

    struct User {
        std::wstring name;
        std::wstring password;
        int level;
    };
    static std::vector<User> users() {
        platform::database::Connection connection(DataFolderSetup::databaseFile());
        platform::database::Statement select(connection, "SELECT Name, Password, Level FROM Users");
        std::vector<User> all;
        while (select.step())
            all.push_back({select.columnWideText(0), select.columnWideText(1), int(select.columnInt64(2))});
        return all;
    }

    std::filesystem::path m_home;
};

TEST_F(DataFolderSetupTest, TheSimulatedInstrumentsAreLeftAsALaboratoryReceivesThem) {
    DataFolderSetup::prepareRegistry();
    // Its hundreds of values are stored at once: the lock file's counter counts the stores.
    std::ifstream lock(m_home / "registry" / "machine.reg.lock", std::ios::binary);
    char counter[8] = {};
    ASSERT_TRUE(lock.read(counter, sizeof counter));
    EXPECT_EQ(std::string(counter, sizeof counter), std::string("\x01\0\0\0\0\0\0\0", 8));
    reg::resetForTests(); // what follows reads the file
    const std::wstring module = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\TLX60GUI\\TLX62";
    std::wstring times;
    ASSERT_EQ(reg::readString(reg::kLocalMachine, module, L"Simulated Drop Times", &times), reg::kSuccess);
    EXPECT_EQ(times, E_TLX62::DeliveredState::kDropTimes);
    for (char address : {'0', '1'}) {
        SCOPED_TRACE(address);
        E_TLX62::Model model(std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress(address)));
        for (std::int32_t bath : {0, 1}) {
            E_TLX62::BathSettings settings;
            ASSERT_TRUE(model.getBathSettings(bath, settings));
            EXPECT_EQ(settings.temperature, 40000);
            bool calibrated = false;
            EXPECT_TRUE(model.isTemperatureCalibrated(bath, calibrated, settings.temperature));
            EXPECT_TRUE(calibrated);
            for (std::uint32_t sensor = 0; sensor < 3; ++sensor)
                EXPECT_TRUE(model.isSensorTrained(bath, sensor, settings.temperature));
            E_TLX62::TubeSettings tube;
            ASSERT_TRUE(model.getTubeSettingsWithConstants(tube, bath));
            EXPECT_NEAR(tube.cBulb[0], 0.01984, 1e-6);
            EXPECT_NEAR(tube.eBulb[0], 65.0, 1e-6);
        }
    }

    // An instrument that has run keeps what it has: a second set-up leaves it.
    E_TLX62::Model(std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0')))
        .setTemperatureCalibrated(0, false, 40000);
    DataFolderSetup::prepareRegistry();
    bool calibrated = true;
    E_TLX62::Model(std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0')))
        .isTemperatureCalibrated(0, calibrated, 40000);
    EXPECT_FALSE(calibrated);
}

// A copy of the data folder (its registry files and a backup of the database), started with
// ORVANTA_HOME set to the copy, works on its own database and never on the original's.
TEST_F(DataFolderSetupTest, ACopiedDataFolderUsesItsOwnDatabase) {
    DataFolderSetup::prepareRegistry();
    DataFolderSetup::createDatabase(L"Manager", L"Viscous-1");
    const std::filesystem::path original = DataFolderSetup::databaseFile();
    const std::filesystem::path copy = useCopyOfHome();
    EXPECT_TRUE(DataFolderSetup::isSetUp());
    const std::filesystem::path own = copy / std::filesystem::relative(original, m_home);
    EXPECT_EQ(DataFolderSetup::databaseFile(), own);
    EXPECT_EQ(CArchiveManager::readArchiveDirectory(), own.parent_path().wstring() + L"/");
}

// Set-ups of before stored the data folder's default database directory, absolute, in the
// registry. A copy of such a folder, or one restored elsewhere, still works on its own database.
TEST_F(DataFolderSetupTest, AStoredDefaultPlaceOfADataFolderIsTheDataFoldersOwn) {
    DataFolderSetup::prepareRegistry();
    DataFolderSetup::createDatabase(L"Manager", L"Viscous-1");
    const std::wstring original = DataFolderSetup::databaseDirectory();
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, DataFolderSetup::kProductKey, DataFolderSetup::kDirectoryValue,
                               original),
              reg::kSuccess);
    const std::filesystem::path copy = useCopyOfHome();
    const std::wstring own = (copy / "common/HalvexInstrument/Orvanta/2.0/").wstring();

    const struct {
        std::wstring stored;
        std::wstring directory;
    } cases[] = {
        {original, own}, // the original's place, as the earlier set-up wrote it
        {L"/srv/restored/orvanta/common/HalvexInstrument/Orvanta/2.0", own},
        {own, own},
        {L"/srv/lab/common/HalvexInstrument/Orvanta/", L"/srv/lab/common/HalvexInstrument/Orvanta/"},
        {L"/srv/lab/archive/2.0/", L"/srv/lab/archive/2.0/"}, // a directory the user chose
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, DataFolderSetup::kProductKey, DataFolderSetup::kDirectoryValue,
                                   c.stored),
                  reg::kSuccess);
        EXPECT_EQ(CArchiveManager::readArchiveDirectory(), c.directory);
    }
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, DataFolderSetup::kProductKey, DataFolderSetup::kDirectoryValue,
                               original),
              reg::kSuccess);
    EXPECT_TRUE(DataFolderSetup::isSetUp());
    EXPECT_EQ(DataFolderSetup::databaseFile(), std::filesystem::path(own + L"samples.mdb"));
}

// Another data folder with a database in its default place, as a user may point the suite at.
class ChosenDatabaseTest : public DataFolderSetupTest {
protected:
    void SetUp() override {
        DataFolderSetupTest::SetUp();
        DataFolderSetup::prepareRegistry();
        DataFolderSetup::createDatabase(L"Manager", L"Viscous-1");
        m_other = m_home.string() + "-other";
        m_otherDirectory = (m_other / "common/HalvexInstrument/Orvanta/2.0/").wstring();
        std::filesystem::create_directories(m_otherDirectory);
        std::filesystem::copy_file(DataFolderSetup::databaseFile(), m_otherDirectory + L"samples.mdb");
    }
    void TearDown() override {
        DataFolderSetupTest::TearDown();
        std::filesystem::remove_all(m_other);
        std::filesystem::remove_all(movedHome());
    }

    std::filesystem::path movedHome() const { return m_home.string() + "-moved"; }
    // Moves the data folder and works in it from now on; answers its own default directory.
    std::wstring useMovedHome() const {
        std::filesystem::rename(m_home, movedHome());
        ::setenv("ORVANTA_HOME", movedHome().c_str(), 1);
        reg::resetForTests();
        return (movedHome() / "common/HalvexInstrument/Orvanta/2.0/").wstring();
    }
    static void storeAsAnOlderReleaseDid(const std::wstring& directory) {
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, DataFolderSetup::kProductKey,
                                   DataFolderSetup::kDirectoryValue, directory),
                  reg::kSuccess);
    }

    std::filesystem::path m_other;
    std::wstring m_otherDirectory;
};

// The database manager's chooser stores the user's choice: another data folder's database is used
// at the next start, also once this data folder has moved.
TEST_F(ChosenDatabaseTest, AChosenDatabaseOfAnotherDataFolderIsUsedWhereverTheFolderGoes) {
    {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            EXPECT_EQ(request.kind, ui::ModalKind::FolderDialog);
            request.path = m_otherDirectory;
            return int(ui::IDOK);
        });
        GetArchiveManager()->selectArchiveDirectory(); // the database manager's Select Archive Directory
    }
    EXPECT_EQ(CArchiveManager::readArchiveDirectory(), m_otherDirectory);
    EXPECT_FALSE(CArchiveManager::undecidedArchiveDirectory());
    useMovedHome();
    EXPECT_EQ(CArchiveManager::readArchiveDirectory(), m_otherDirectory);
    EXPECT_EQ(DataFolderSetup::databaseFile(), std::filesystem::path(m_otherDirectory + L"samples.mdb"));
}

// A choice of the data folder's own database stays the folder's own: a moved or copied folder
// works on its own database, never on the original's.
TEST_F(ChosenDatabaseTest, AChosenOwnDatabaseStaysTheDataFoldersOwnWhenTheFolderMovesOrIsCopied) {
    const std::wstring own = DataFolderSetup::databaseDirectory();
    GetArchiveManager()->setArchiveDirectory(own);
    EXPECT_EQ(CArchiveManager::readArchiveDirectory(), own);
    const std::filesystem::path copy = useCopyOfHome();
    EXPECT_EQ(CArchiveManager::readArchiveDirectory(),
              (copy / "common/HalvexInstrument/Orvanta/2.0/").wstring());
    ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
    reg::resetForTests();
    const std::wstring moved = useMovedHome();
    EXPECT_EQ(CArchiveManager::readArchiveDirectory(), moved);
    EXPECT_FALSE(CArchiveManager::undecidedArchiveDirectory());
}

// An entry of an older release naming another data folder's default place may be that folder's
// set-up (this folder being its copy) or a user's choice: the start asks once, naming both
// databases, and keeps the answer. Until then the data folder's own database is the one read.
TEST_F(ChosenDatabaseTest, AnOlderEntryNamingAnotherDataFoldersDatabaseIsAskedAboutOnce) {
    const std::wstring own = DataFolderSetup::databaseDirectory();
    const struct {
        int answer;
        std::wstring directory;
    } cases[] = {{ui::IDYES, own}, {ui::IDNO, m_otherDirectory}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        storeAsAnOlderReleaseDid(m_otherDirectory);
        EXPECT_EQ(CArchiveManager::readArchiveDirectory(), own);
        std::vector<ui::ModalRequest> asked;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            asked.push_back(request);
            return c.answer;
        });
        EXPECT_TRUE(CArchiveManager::askAboutUndecidedDirectory());
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, ui::ModalKind::MessageBox);
        EXPECT_EQ(asked[0].flags & 0xF, ui::MB_YESNO);
        EXPECT_NE(asked[0].text.find(m_otherDirectory + L"samples.mdb"), std::wstring::npos) << asked[0].text;
        EXPECT_NE(asked[0].text.find(own + L"samples.mdb"), std::wstring::npos) << asked[0].text;
        EXPECT_EQ(CArchiveManager::readArchiveDirectory(), c.directory);
        // The answer is kept: the next start asks nothing.
        reg::resetForTests();
        EXPECT_FALSE(CArchiveManager::askAboutUndecidedDirectory());
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(CArchiveManager::readArchiveDirectory(), c.directory);
    }
}

// Nothing to ask: the entry names this folder's own place, or a database no longer there.
TEST_F(ChosenDatabaseTest, NoQuestionWhereTheOlderEntryLeavesNoChoice) {
    const std::wstring gone =
        std::filesystem::path(m_home.string() + "-gone/common/HalvexInstrument/Orvanta/2.0/").wstring();
    for (const std::wstring& stored : {DataFolderSetup::databaseDirectory(), gone}) {
        storeAsAnOlderReleaseDid(stored);
        EXPECT_FALSE(CArchiveManager::undecidedArchiveDirectory());
        EXPECT_EQ(CArchiveManager::readArchiveDirectory(), DataFolderSetup::databaseDirectory());
    }
}

TEST_F(DataFolderSetupTest, AFirstSetUpMakesTheRegistryTheDatabaseAndAManager) {
    EXPECT_FALSE(DataFolderSetup::isSetUp());
    DataFolderSetup::prepareRegistry();
    DataFolderSetup::createDatabase(L" Manager ", L"Viscous-1");
    EXPECT_TRUE(DataFolderSetup::isSetUp());

    std::wstring version;
    reg::readString(reg::kLocalMachine, DataFolderSetup::kProductKey, L"Version", &version);
    EXPECT_EQ(version, platform::clock::buildVersion());
    // The database is the data folder's own, by default: the registry names no directory.
    std::wstring directory;
    EXPECT_NE(reg::readString(reg::kLocalMachine, DataFolderSetup::kProductKey, DataFolderSetup::kDirectoryValue,
                              &directory),
              reg::kSuccess)
        << directory;
    EXPECT_TRUE(DataFolderSetup::databaseDirectory().starts_with(m_home.wstring())) << DataFolderSetup::databaseDirectory();
    EXPECT_TRUE(std::filesystem::is_directory(DataFolderSetup::databaseFile().parent_path() / "Service"));
    reg::Key instruments = nullptr;
    EXPECT_EQ(reg::openKey(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments",
                           reg::kKeyRead, &instruments),
              reg::kSuccess);
    reg::closeKey(instruments);
    // The VI matcher is loaded by every installation.
    reg::Key matcher = nullptr;
    EXPECT_EQ(reg::openKey(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\vicompare",
                           reg::kKeyRead, &matcher),
              reg::kSuccess);
    reg::closeKey(matcher);
    // The TLX60 series' module, with two simulated TLX62 on the simulated port.
    constexpr wchar_t kTLX62Key[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\TLX60GUI\\TLX62";
    std::uint32_t simulate = 0;
    EXPECT_EQ(reg::readDword(reg::kLocalMachine, kTLX62Key, L"Simulate", &simulate), reg::kSuccess);
    EXPECT_EQ(simulate, 1u);
    std::wstring addresses;
    EXPECT_EQ(reg::readString(reg::kLocalMachine, kTLX62Key, L"Addresses", &addresses), reg::kSuccess);
    EXPECT_EQ(addresses, L"01");
    // The legacy modules, each with its simulated instruments.
    for (const wchar_t* module : {L"LX40", L"LX41", L"LX42", L"MiniLX"}) {
        SCOPED_TRACE(std::string(module, module + std::wcslen(module)));
        std::uint32_t on = 0;
        EXPECT_EQ(reg::readDword(reg::kLocalMachine, std::wstring(L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\") + module,
                                 L"Simulate", &on),
                  reg::kSuccess);
        EXPECT_EQ(on, 1u);
    }

    const auto all = users();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, L"Manager");
    EXPECT_EQ(all[0].level, DataFolderSetup::kManagerLevel);
    // Only the hash is kept.
    EXPECT_EQ(all[0].password.find(L"Viscous"), std::wstring::npos);
    EXPECT_TRUE(APPCORE::PasswordHash::verify(all[0].password, L"Viscous-1"));

    // Results go to samples.mdb: archives on, through the core's working store.
    const struct {
        const wchar_t* key;
        const wchar_t* name;
    } switches[] = {{DataFolderSetup::kMakerKey, DataFolderSetup::kUseDatabaseValue},
                    {DataFolderSetup::kProductKey, DataFolderSetup::kInterimDatabaseValue}};
    for (const auto& s : switches) {
        SCOPED_TRACE(std::string(s.name, s.name + std::wcslen(s.name)));
        std::uint32_t value = 0;
        EXPECT_EQ(reg::readDword(reg::kLocalMachine, s.key, s.name, &value), reg::kSuccess);
        EXPECT_EQ(value, 1u);
    }

    // Password hashes and results are the owner's alone.
    using std::filesystem::perms;
    const struct {
        std::filesystem::path path;
        perms expected;
    } modes[] = {{m_home, perms::owner_all},
                 {DataFolderSetup::databaseFile(), perms::owner_read | perms::owner_write},
                 {m_home / "registry" / "machine.reg", perms::owner_read | perms::owner_write}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.path.string());
        EXPECT_EQ(std::filesystem::status(m.path).permissions(), m.expected);
    }
}

TEST_F(DataFolderSetupTest, TheServicePasswordIsStoredAsItsHashOnly) {
    DataFolderSetup::prepareRegistry();
    EXPECT_THROW(DataFolderSetup::setServiceCredential(L"  "), DataFolderSetup::Failure);
    for (const wchar_t* password : {L"Service-1", L"Service-2"}) {
        SCOPED_TRACE(std::wstring(password).size());
        DataFolderSetup::setServiceCredential(password);
        std::wstring stored;
        ASSERT_EQ(reg::readString(reg::kLocalMachine, CSecurityManager::kServiceCredentialKey,
                                  CSecurityManager::kServiceCredentialValue, &stored),
                  reg::kSuccess);
        EXPECT_EQ(stored.find(L"Service"), std::wstring::npos);
        EXPECT_TRUE(APPCORE::PasswordHash::verify(stored, password));
    }
}

TEST_F(DataFolderSetupTest, AnExistingDatabaseIsNeverTouched) {
    DataFolderSetup::prepareRegistry();
    DataFolderSetup::createDatabase(L"Manager", L"first");
    EXPECT_THROW(DataFolderSetup::createDatabase(L"Other", L"second"), DataFolderSetup::Failure);
    // A second preparation keeps what the registry holds.
    reg::writeString(reg::kLocalMachine, DataFolderSetup::kProductKey, L"Version", L"2.05");
    DataFolderSetup::prepareRegistry();
    std::wstring version;
    reg::readString(reg::kLocalMachine, DataFolderSetup::kProductKey, L"Version", &version);
    EXPECT_EQ(version, L"2.05");
    const auto all = users();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, L"Manager");
}

TEST_F(DataFolderSetupTest, TheFirstUserNeedsANameAndAPassword) {
    DataFolderSetup::prepareRegistry();
    EXPECT_THROW(DataFolderSetup::createDatabase(L"Manager", L"  "), DataFolderSetup::Failure);
    EXPECT_THROW(DataFolderSetup::createDatabase(L"", L"secret"), DataFolderSetup::Failure);
    EXPECT_FALSE(std::filesystem::exists(DataFolderSetup::databaseFile()));
    EXPECT_FALSE(DataFolderSetup::isSetUp());
}

// scripts/run asks orvanta-init --check before every start: where there is no data folder, the check
// says so and makes none, neither at the default place in a new home nor where ORVANTA_HOME points.
TEST_F(DataFolderSetupTest, TheCheckMakesNoDataFolder) {
    const std::filesystem::path home = m_home / "home";
    for (const std::string& dataFolder : {std::string(), (m_home / "data").string()}) {
        SCOPED_TRACE("ORVANTA_HOME=" + dataFolder);
        std::filesystem::create_directory(home);
        const auto run = childprocess::run((programrun::outputFolder() / "orvanta-init").string(), {"--check"},
                                           {{"HOME", home.string()}, {"ORVANTA_HOME", dataFolder}}, true);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exitCode, 1) << run->output;
        std::vector<std::filesystem::path> made;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home))
            made.push_back(entry.path());
        EXPECT_EQ(made, std::vector<std::filesystem::path>{home});
    }
    // A data folder with its registry but no database: not set up, and nothing made there (the
    // registry's lock files, which its readers take, aside).
    std::filesystem::remove_all(home);
    DataFolderSetup::prepareRegistry();
    const auto entries = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home))
            if (entry.path().extension() != ".lock")
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::filesystem::path> before = entries();
    const auto run = childprocess::run((programrun::outputFolder() / "orvanta-init").string(), {"--check"},
                                       {{"ORVANTA_HOME", m_home.string()}}, true);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 1) << run->output;
    EXPECT_EQ(entries(), before);
}

} // namespace
