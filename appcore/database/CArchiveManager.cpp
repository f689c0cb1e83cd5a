#include "appcore/database/CArchiveManager.h"

#include "appcore/common/TextConversion.h"
#include "appcore/database/ArchiveSingletons.h"
#include "appcore/database/CDaoThread.h"
#include "appcore/dialogs/CDirDlg.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

namespace registry = platform::registry;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
constexpr wchar_t kDirectoryValue[] = L"Archive Directory";
constexpr std::size_t kMaxDirectoryLength = 260;
constexpr wchar_t kDefaultSubFolder[] = L"HalvexInstrument/Orvanta/2.0/";

std::wstring withTrailingSeparator(std::wstring directory) {
    if (directory.empty() || directory.back() != L'/')
        directory += L'/';
    return directory;
}

std::wstring defaultDirectory() {
    try {
        const std::wstring common = APPCORE::trimmed(
            APPCORE::fromUtf8(platform::paths::commonAppDataFolder().string()));
        return withTrailingSeparator(common) + kDefaultSubFolder;
    } catch (const std::exception&) {
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
        return withTrailingSeparator(APPCORE::trimmed(APPCORE::fromUtf8(current.string())));
    return L"/";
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
    // Compared folder by folder from the end; a trailing separator names no folder.
    std::vector<std::filesystem::path> wanted, given;
    for (const auto& part : place)
        if (!part.empty() && part != ".")
            wanted.push_back(part);
    for (const auto& part : directory.lexically_normal())
        if (!part.empty() && part != ".")
            given.push_back(part);
    return !wanted.empty() && given.size() > wanted.size() &&
           std::equal(wanted.rbegin(), wanted.rend(), given.rbegin());
}

} // namespace

std::wstring CArchiveManager::readArchiveDirectory() {
    std::wstring stored;
    if (registry::readString(registry::kLocalMachine, kSettingsKey, kDirectoryValue, &stored) !=
            registry::kSuccess ||
        stored.size() > kMaxDirectoryLength)
        return defaultDirectory();
    // An absolute directory is used exactly as stored. A relative one belongs to the data folder:
    // the current directory is wherever the program happened to be started.
    const std::filesystem::path storedPath(APPCORE::toUtf8(stored));
    if (storedPath.is_absolute()) {
        try {
            if (isSomeDataFoldersDefault(storedPath))
                return defaultDirectory();
        } catch (const std::exception&) {
            // No data folder to compare with: the directory as stored.
        }
        return stored;
    }
    try {
        return APPCORE::fromUtf8((platform::paths::dataFolder() / APPCORE::toUtf8(stored)).string());
    } catch (const std::exception&) {
        return defaultDirectory();
    }
}

void CArchiveManager::startDatabaseThread() {
    APPCORE::databaseThread().start();
    std::wstring directory = readArchiveDirectory();
    std::lock_guard lock(m_mutex);
    m_directory = std::move(directory);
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
    const std::wstring text = withTrailingSeparator(APPCORE::trimmed(directory));
    registry::UniqueKey key;
    if (registry::openKey(registry::kLocalMachine, kSettingsKey, registry::kKeyAllAccess, key.out()) !=
        registry::kSuccess)
        return;
    const std::vector<std::uint8_t> data = registry::toRegistryText(text);
    registry::setValue(key.get(), kDirectoryValue, registry::kString, data.data(),
                       static_cast<std::uint32_t>(data.size()));
}

void CArchiveManager::selectArchiveDirectory() {
    CDirDlg(*this).DoModal();
}
