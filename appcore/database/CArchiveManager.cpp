#include "appcore/database/CArchiveManager.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/common/TextConversion.h"
#include "appcore/database/ArchiveSingletons.h"
#include "appcore/database/CDaoThread.h"
#include "appcore/database/CErrorDatabase.h"
#include "appcore/database/CSampleDatabase.h"
#include "appcore/database/DatabaseRefusal.h"
#include "appcore/dialogs/CDirDlg.h"
#include "platform/system/Format.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <system_error>
#include <vector>

namespace {

namespace registry = platform::registry;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
constexpr wchar_t kDirectoryValue[] = L"Archive Directory";
// The directory a user chose, as stored: marks "Archive Directory" as a choice while it holds the
// same text (older releases write the directory alone).
constexpr wchar_t kChoiceValue[] = L"Archive Directory Chosen";
constexpr std::size_t kMaxDirectoryLength = 260;
constexpr wchar_t kDefaultSubFolder[] = L"HalvexInstrument/Orvanta/2.0/";

std::wstring withTrailingSeparator(std::wstring directory) {
    if (directory.empty() || directory.back() != L'/')
        directory += L'/';
    return directory;
}

std::wstring defaultDirectory() {
    // Named, not made: a look at where the database is (a check of the set-up) changes nothing.
    try {
        const std::wstring common = APPCORE::trimmed(
            APPCORE::fromUtf8((platform::paths::dataFolderPlace() / "common").string()));
        return withTrailingSeparator(common) + kDefaultSubFolder;
    } catch (const std::exception&) {
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
        return withTrailingSeparator(APPCORE::trimmed(APPCORE::fromUtf8(current.string())));
    return L"/";
}

// The folders of a path, without the empty and "." parts a trailing separator or a "./" leave.
std::vector<std::filesystem::path> folders(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path.lexically_normal())
        if (!part.empty() && part != ".")
            parts.push_back(part);
    return parts;
}

// Whether the directory is where some data folder keeps its database by default: its last folders
// are those of the default directory below the data folder. Set-ups of before stored that place in
// the registry; a copy or a restore of such a data folder must not reach the original's file.
bool isSomeDataFoldersDefault(const std::filesystem::path& directory) {
    const std::filesystem::path home = platform::paths::dataFolder();
    const std::filesystem::path own = std::filesystem::path(APPCORE::toUtf8(defaultDirectory())).lexically_normal();
    const std::filesystem::path place = own.lexically_relative(home);
    if (place.empty() || *place.begin() == "..")
        return false;
    // Compared folder by folder from the end.
    const std::vector<std::filesystem::path> wanted = folders(place), given = folders(directory);
    return !wanted.empty() && given.size() > wanted.size() &&
           std::equal(wanted.rbegin(), wanted.rend(), given.rbegin());
}

bool isThisDataFoldersDefault(const std::filesystem::path& directory) {
    const std::filesystem::path own(APPCORE::toUtf8(defaultDirectory()));
    if (folders(own) == folders(directory))
        return true;
    std::error_code error;
    return std::filesystem::equivalent(own, directory, error) && !error;
}

std::optional<std::wstring> readValue(const wchar_t* name) {
    std::wstring value;
    if (registry::readString(registry::kLocalMachine, kSettingsKey, name, &value) != registry::kSuccess ||
        value.size() > kMaxDirectoryLength)
        return std::nullopt;
    return value;
}

// Whether the stored directory is one a user chose (the chooser, or the answer to the question at
// start) rather than what an older release wrote: the mark holds the same text.
bool isMarkedChoice(const std::wstring& stored) {
    const std::optional<std::wstring> mark = readValue(kChoiceValue);
    return mark && *mark == stored;
}

// A directory inside the data folder, relative to it: a moved or copied data folder then takes its
// own database, not the original's. Empty for a directory elsewhere.
std::wstring insideDataFolder(const std::wstring& directory) {
    try {
        const std::filesystem::path path(APPCORE::toUtf8(directory));
        if (!path.is_absolute())
            return {};
        const std::filesystem::path home = std::filesystem::weakly_canonical(platform::paths::dataFolder());
        const std::filesystem::path relative =
            std::filesystem::weakly_canonical(path).lexically_relative(home);
        if (relative.empty() || *relative.begin() == "..")
            return {};
        return withTrailingSeparator(APPCORE::fromUtf8(relative.string()));
    } catch (const std::exception&) {
        return {};
    }
}

void writeValue(registry::Key key, const wchar_t* name, const std::wstring& text) {
    const std::vector<std::uint8_t> data = registry::toRegistryText(text);
    registry::setValue(key, name, registry::kString, data.data(), static_cast<std::uint32_t>(data.size()));
}

} // namespace

std::wstring CArchiveManager::readArchiveDirectory() {
    const std::optional<std::wstring> stored = readValue(kDirectoryValue);
    if (!stored)
        return defaultDirectory();
    // An absolute directory is used exactly as stored. A relative one belongs to the data folder:
    // the current directory is wherever the program happened to be started.
    const std::filesystem::path storedPath(APPCORE::toUtf8(*stored));
    if (storedPath.is_absolute()) {
        if (isMarkedChoice(*stored))
            return *stored;
        try {
            // An older release's entry naming some data folder's default place: this folder's own
            // until the user says otherwise (undecidedArchiveDirectory).
            if (isSomeDataFoldersDefault(storedPath))
                return defaultDirectory();
        } catch (const std::exception&) {
            // No data folder to compare with: the directory as stored.
        }
        return *stored;
    }
    try {
        return APPCORE::fromUtf8((platform::paths::dataFolder() / APPCORE::toUtf8(*stored)).string());
    } catch (const std::exception&) {
        return defaultDirectory();
    }
}

std::optional<std::wstring> CArchiveManager::undecidedArchiveDirectory() {
    const std::optional<std::wstring> stored = readValue(kDirectoryValue);
    if (!stored || isMarkedChoice(*stored))
        return std::nullopt;
    const std::filesystem::path path(APPCORE::toUtf8(*stored));
    try {
        if (!path.is_absolute() || !isSomeDataFoldersDefault(path) || isThisDataFoldersDefault(path))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A database no longer there cannot be worked on: this folder's own is the only one.
    std::error_code error;
    if (!std::filesystem::is_regular_file(APPCORE::ArchiveDatabaseFile(*stored), error))
        return std::nullopt;
    return stored;
}

void CArchiveManager::decideArchiveDirectory(bool useStored) {
    const std::optional<std::wstring> stored = readValue(kDirectoryValue);
    registry::UniqueKey key;
    if (!stored || registry::openKey(registry::kLocalMachine, kSettingsKey, registry::kKeyAllAccess,
                                     key.out()) != registry::kSuccess)
        return;
    if (useStored) {
        writeValue(key.get(), kChoiceValue, *stored);
    } else {
        // No directory: the data folder's own, wherever the folder goes.
        registry::deleteValue(key.get(), kDirectoryValue);
        registry::deleteValue(key.get(), kChoiceValue);
    }
}

bool CArchiveManager::askAboutUndecidedDirectory() {
    const std::optional<std::wstring> stored = undecidedArchiveDirectory();
    if (!stored)
        return false;
    std::wstring text;
    {
        APPCORE::CoreResourceScope resources;
        text = platform::format::formatW(std::locale(), APPCORE::LoadCoreString(kUndecidedDirectoryString),
                                         APPCORE::ArchiveDatabaseFile(*stored).wstring(),
                                         APPCORE::ArchiveDatabaseFile(defaultDirectory()).wstring());
    }
    const int answer =
        platform::ui::AfxMessageBox(text, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION);
    decideArchiveDirectory(answer == platform::ui::IDNO);
    return true;
}

void CArchiveManager::startDatabaseThread() {
    APPCORE::databaseThread().start();
    askAboutUndecidedDirectory();
    std::wstring directory = readArchiveDirectory();
    std::lock_guard lock(m_mutex);
    m_directory = std::move(directory);
}

void CArchiveManager::stopDatabaseThread() {
    // The thread's end writes the waiting files: under the hold still.
    APPCORE::databaseThread().stop();
    std::lock_guard lock(m_mutex);
    m_hold.reset();
    m_heldDatabase.clear();
    m_refusedDatabase.clear();
}

ArchiveManager::Hold CArchiveManager::holdDatabase() {
    const std::filesystem::path database = databasePath();
    {
        std::lock_guard lock(m_mutex);
        if (m_hold && m_heldDatabase == database)
            return Hold::Held;
    }
    auto hold = std::make_unique<DatabaseLock>(database);
    if (!hold->held()) {
        std::lock_guard lock(m_mutex);
        m_refusedDatabase = database;
        m_holdRefusal = hold->inUseElsewhere()
                            ? std::wstring()
                            : APPCORE::lockFileRefusal(database.string() + ".lock", hold->error());
        return hold->inUseElsewhere() ? Hold::InUseElsewhere : Hold::Unavailable;
    }
    {
        std::lock_guard lock(m_mutex);
        m_hold = std::move(hold);
        m_heldDatabase = database;
        m_refusedDatabase.clear();
    }
    // The rows a previous run left beside the database are this program's now.
    APPCORE::sampleDatabase().takeWaitingFile();
    APPCORE::errorDatabase().takeWaitingFile();
    return Hold::Held;
}

bool CArchiveManager::holds(const std::filesystem::path& database) {
    std::lock_guard lock(m_mutex);
    return m_hold && m_heldDatabase == database;
}

bool CArchiveManager::holdRefused() {
    const std::filesystem::path database = databasePath();
    std::lock_guard lock(m_mutex);
    return !m_refusedDatabase.empty() && m_refusedDatabase == database;
}

bool CArchiveManager::holdsDatabase() {
    return holds(databasePath());
}

bool CArchiveManager::mayChangeDatabase() {
    return holdsDatabase() && APPCORE::errorDatabase().databaseTakesChanges();
}

std::wstring CArchiveManager::holdRefusal() {
    std::lock_guard lock(m_mutex);
    return m_holdRefusal;
}

std::wstring CArchiveManager::getArchiveDirectory() {
    std::lock_guard lock(m_mutex);
    return m_directory;
}

std::filesystem::path APPCORE::ArchiveDatabaseFile(const std::wstring& directory) {
    return std::filesystem::path(APPCORE::toUtf8(directory)) / APPCORE::toUtf8(CArchiveManager::kDatabaseFileName);
}

std::filesystem::path CArchiveManager::databasePath() {
    return APPCORE::ArchiveDatabaseFile(getArchiveDirectory());
}

bool CArchiveManager::databaseExists() {
    const std::filesystem::path path = databasePath();
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

bool CArchiveManager::checkDiskSpace() {
    const std::filesystem::path path = databasePath();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return false;
    std::uint64_t freeBytes = 0;
    try {
        freeBytes = platform::paths::freeDiskSpace(path);
    } catch (const std::exception&) {
        return false;
    }
    // Low means less than twice the file's size left; the first test keeps the doubling in range.
    return size > freeBytes || 2 * size > freeBytes;
}

void CArchiveManager::setArchiveDirectory(std::wstring directory) {
    std::wstring text = withTrailingSeparator(APPCORE::trimmed(directory));
    if (std::wstring own = insideDataFolder(text); !own.empty())
        text = std::move(own);
    registry::UniqueKey key;
    if (registry::openKey(registry::kLocalMachine, kSettingsKey, registry::kKeyAllAccess, key.out()) !=
        registry::kSuccess)
        return;
    writeValue(key.get(), kDirectoryValue, text);
    writeValue(key.get(), kChoiceValue, text);
}

void CArchiveManager::selectArchiveDirectory() {
    CDirDlg(*this).DoModal();
}
