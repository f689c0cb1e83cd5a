#pragma once

// The manager's three commands on the working database, apart from their windows: each reports its
// progress and its failures to a CommandReporter (the main frame shows them in its status bar and
// in message boxes) and keeps the working file's owner and mode across everything it does.

#include <filesystem>
#include <string>

namespace DBMANAGER {

class CommandReporter {
public:
    // A status text by string number.
    virtual void status(unsigned stringId) = 0;
    // A message box: a string of the program's, or a failure told in the program's words.
    virtual void message(unsigned stringId) = 0;
    virtual void failure(const std::wstring& text) = 0;
    // A message box with the outcome of a command that went well.
    virtual void information(const std::wstring& text) = 0;

protected:
    ~CommandReporter() = default;
};

struct ArchiveChoice {
    std::filesystem::path archive;
    std::string cutoff; // "YYYY-MM-DD HH:MM:SS"
    bool removeFromWorking = false;
};

// Each takes the hold the main program takes on the working database (DatabaseLock, the side file
// "samples.mdb.lock") for the whole of its work, and refuses when it cannot have it: naming the
// program that holds it when another program does, or telling why the lock file cannot be opened or
// locked (with its owner and mode). The file is then left as it is. A failure is told in the
// program's own words by what it comes to (a full disk, the file in use, damaged, not to be written),
// and each command that went well ends with a message that says so.
//
// Each returns true when the command did all it set out to do. An archive that found no row up to
// its cut-off says so. An import puts back only the rows the working database lacks and ends with a
// message of how many it restored and how many it kept.
bool archiveOldData(const std::filesystem::path& working, const ArchiveChoice& choice, CommandReporter& reporter);
// The backup of the working database, REPAIR.MDB in its folder, stays when the import fails; that
// backup is refused as the archive, since making it would overwrite it.
bool importArchive(const std::filesystem::path& working, const std::filesystem::path& archive,
                   CommandReporter& reporter);
bool repairAndCompact(const std::filesystem::path& working, CommandReporter& reporter);

// False, after telling the user why, when the commands may not work on the working database (held
// by another program, or its lock file not to be had): for a command to refuse before it asks for
// its files.
bool workingDatabaseFree(const std::filesystem::path& working, CommandReporter& reporter);

} // namespace DBMANAGER
