#pragma once

#include "appcore/database/ArchiveManager.h"
#include "appcore/database/DatabaseLock.h"
#include "platform/system/Export.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The process-wide archive manager. The directory is read from the registry value
// "Archive Directory" (a relative one taken from the data folder), else taken as
// <common application data>/HalvexInstrument/Orvanta/2.0/. A directory the user chose is stored
// with a mark ("Archive Directory Chosen", the same text) and used as stored; one inside the data
// folder is stored relative to it, so that a moved or copied data folder takes its own database.
// An unmarked directory that is that default place below some data folder (earlier set-ups stored
// it, but so did the chooser of earlier releases when a user picked another data folder's database)
// is this data folder's own until the user, asked once at start, says otherwise.
class CArchiveManager final : public ArchiveManager {
public:
    static constexpr wchar_t kDatabaseFileName[] = L"samples.mdb";

    bool checkDiskSpace() override;
    std::wstring getArchiveDirectory() override;
    void startDatabaseThread() override;
    void stopDatabaseThread() override;
    Hold holdDatabase() override;
    // Whether this program holds that database file. Any thread.
    bool holds(const std::filesystem::path& database);
    std::wstring holdRefusal() override;
    bool holdRefused() override;
    bool holdsDatabase() override;
    bool mayChangeDatabase() override;
    bool databaseExists() override;
    void setArchiveDirectory(std::wstring directory) override;
    void selectArchiveDirectory() override;

    // The directory as the registry and the data folder give it now (the data folder's set-up
    // reads it too).
    ORVANTA_EXPORT static std::wstring readArchiveDirectory();

    // The unmarked stored directory that names another data folder's default place whose database
    // exists: an older release's entry that may be that folder's set-up (this folder being its copy)
    // or a user's choice. Nothing when the entry is no such directory.
    ORVANTA_EXPORT static std::optional<std::wstring> undecidedArchiveDirectory();
    // Settles such an entry: kept as the user's choice, or removed so that the data folder's own
    // database is used.
    ORVANTA_EXPORT static void decideArchiveDirectory(bool useStored);
    // When the stored directory is undecided, asks the user which database to use, naming both
    // (Yes: this data folder's own), and keeps the answer; true when it asked. GUI thread;
    // startDatabaseThread calls it before it reads the directory.
    static constexpr unsigned kUndecidedDirectoryString = 241;
    ORVANTA_EXPORT static bool askAboutUndecidedDirectory();

private:
    std::filesystem::path databasePath();

    // The directory is read on the starting thread and by every request on the database thread.
    std::mutex m_mutex;
    std::wstring m_directory;
    std::unique_ptr<DatabaseLock> m_hold; // with the database it holds
    std::filesystem::path m_heldDatabase;
    std::filesystem::path m_refusedDatabase;
    std::wstring m_holdRefusal;
};
