#pragma once

// Where the database file samples.mdb lives, and the database thread on which every archive works.
// Handed out by GetArchiveManager; lives until the process ends.

#include "platform/system/Export.h"

#include <filesystem>
#include <string>

class ORVANTA_EXPORT ArchiveManager {
public:
    // True when the disk holding the database has less free space than twice the file's size.
    // False when the file is missing or the free space cannot be read. Reports nothing itself.
    virtual bool checkDiskSpace() = 0;
    // The database directory, ending with '/' unless the registry holds it otherwise; a relative
    // directory in the registry is taken from the data folder.
    virtual std::wstring getArchiveDirectory() = 0;
    // Starts the database thread unless it runs and waits until it is ready, then reads the
    // directory again. A thread that cannot start is reported to the instrument manager.
    virtual void startDatabaseThread() = 0;
    // Stores what waits for the database and can be stored, keeps the rest in the files beside it,
    // ends the database thread and lets go of the hold on the database. A program calls it as it
    // ends, once nothing stores any more, before its static objects go.
    virtual void stopDatabaseThread() = 0;

    // Takes this program's hold on the database of the directory (DatabaseLock): only the program
    // that holds it works on it, and takes the rows that wait beside it. Held (now or before),
    // held by another program, or no hold to be had (the lock's side file cannot be made, opened or
    // locked; that proves no other program either). Kept until stopDatabaseThread. Until it is
    // held, a program that was refused it changes nothing in that database: its rows wait as for a
    // database that refuses them, in memory, and a later call may still take it.
    enum class Hold { Held, InUseElsewhere, Unavailable };
    virtual Hold holdDatabase() = 0;
    // True when the database file can be opened for reading.
    virtual bool databaseExists() = 0;
    // Stores the directory (trimmed, with a trailing '/') in the registry for the next start; the
    // running program keeps its directory. Registry failures are ignored.
    virtual void setArchiveDirectory(std::wstring directory) = 0;
    // Lets the user pick the database directory (a folder holding samples.mdb) and stores it as
    // setArchiveDirectory does. GUI thread.
    virtual void selectArchiveDirectory() = 0;
    // Why the last holdDatabase that answered Unavailable found no hold to be had, in the user's
    // words: the system's reason for the lock's side file (a file of another user that this one may
    // not even read, a folder in its place) and, where the file can be looked at, its owner and mode.
    virtual std::wstring holdRefusal() = 0;
    // Whether the last holdDatabase on the database of the directory was refused (in use elsewhere,
    // or no hold to be had) and none has taken it since: this program then changes nothing in it.
    // Any thread.
    virtual bool holdRefused() = 0;
    // Whether this program holds the database of the directory (a holdDatabase took it). Any thread.
    virtual bool holdsDatabase() = 0;
    // Whether this program may change the database of the directory now: it holds it, and the
    // database thread has brought the file up to this release's schema (asked while that is not
    // done, it tries again). What works on the file with connections of its own (the VI matcher)
    // writes only while this says so. Any thread but the database thread.
    virtual bool mayChangeDatabase() = 0;

protected:
    // Never deleted through this interface.
    ~ArchiveManager() = default;
};

extern "C" ORVANTA_EXPORT ArchiveManager* GetArchiveManager();

namespace APPCORE {
// The database file samples.mdb in the directory, whether or not it ends with a separator.
ORVANTA_EXPORT std::filesystem::path ArchiveDatabaseFile(const std::wstring& directory);
} // namespace APPCORE
