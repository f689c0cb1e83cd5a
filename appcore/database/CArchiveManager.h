#pragma once

#include "appcore/database/ArchiveManager.h"
#include "platform/system/Export.h"

#include <filesystem>
#include <mutex>
#include <string>

// The process-wide archive manager. The directory is read from the registry value
// "Archive Directory" (a relative one taken from the data folder), else taken as
// <common application data>/HalvexInstrument/Orvanta/2.0/. A stored directory that is that place
// below some data folder (earlier set-ups stored it) is taken as this data folder's own.
class CArchiveManager final : public ArchiveManager {
public:
    static constexpr wchar_t kDatabaseFileName[] = L"samples.mdb";

    bool checkDiskSpace() override;
    std::wstring getArchiveDirectory() override;
    void startDatabaseThread() override;
    bool databaseExists() override;
    void setArchiveDirectory(std::wstring directory) override;
    void selectArchiveDirectory() override;

    // The directory as the registry and the data folder give it now (the data folder's set-up
    // reads it too).
    ORVANTA_EXPORT static std::wstring readArchiveDirectory();

private:
    std::filesystem::path databasePath();

    // The directory is read on the starting thread and by every request on the database thread.
    std::mutex m_mutex;
    std::wstring m_directory;
};
