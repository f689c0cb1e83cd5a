/*
 * Checks, compacts and replaces SQLite database files, and copies or deletes the companion files
 * that lie beside them. A compacted copy is built under a temporary name, checked and flushed
 * before a rename puts it at the destination; when both paths lead to one file, the work goes to
 * an in-place VACUUM instead. Errors of the engine are wrapped in DatabaseFileError with the cause
 * nested, and failureKindOf later walks that chain to find a kind for the user. Companion names
 * come from database rows, so each must pass both isPlainFileName and DatabaseFileSet::holds
 * before a file is touched.
 */
#include "dbmanager/files/DatabaseFiles.h"

#include "dbmanager/files/FileAccess.h"
#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"

#include <cctype>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace db = platform::database;
namespace fs = std::filesystem;

namespace DBMANAGER {

namespace {

FailureKind kindOfErrno(int cause) {
    switch (cause) {
    case ENOSPC:
    case EDQUOT:
        return FailureKind::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case EIO:
        return FailureKind::CannotWrite;
    default:
        return FailureKind::Other;
    }
}

// Expects the primary code, the low byte of SQLite's extended codes: SQLITE_BUSY_SNAPSHOT is 517,
// which matches no case here, while its primary code 5 is SQLITE_BUSY and gives InUse.
FailureKind kindOfResultCode(int primaryCode) {
    switch (primaryCode) {
    case SQLITE_FULL:
        return FailureKind::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::InUse;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::Damaged;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_AUTH:
        return FailureKind::CannotWrite;
    default:
        return FailureKind::Other;
    }
}

// Serves folders as well as files, since a read-only descriptor is enough for fsync on Linux;
// compactInto uses it on the destination's folder to make the rename itself durable.
void flushToDisk(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DatabaseFileError("cannot open " + path.string() + " to flush it", kindOfErrno(errno));
    const int rc = ::fsync(fd);
    // Taken before close, which may overwrite errno.
    const int cause = errno;
    ::close(fd);
    if (rc != 0)
        throw DatabaseFileError("cannot flush " + path.string(), kindOfErrno(cause));
}

// Claims a new, empty file beside the destination, with the given permission bits from the start:
// the copy holds results, and a default mode would let every user read them.
fs::path temporaryBeside(const fs::path& destination, mode_t mode) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name stays in the destination's folder because a rename replaces a file in one step
        // only within one file system.
        const fs::path candidate =
            destination.parent_path() / (destination.filename().string() + ".compact-" + std::to_string(random()));
        // O_EXCL makes the call fail on a name that already exists, a symbolic link included, so
        // no other file is opened by mistake. Until fchmod below, only the owner has access.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int cause = errno;
            // Only a taken name is worth another try; any other cause would fail again with the
            // next name.
            if (cause == EEXIST)
                continue;
            throw DatabaseFileError("cannot create a temporary file beside " + destination.string() + ": " +
                                        std::generic_category().message(cause),
                                    kindOfErrno(cause));
        }
        // The mode passed to open is cut down by the process's umask; fchmod sets the bits
        // exactly.
        const bool modeSet = ::fchmod(fd, mode) == 0;
        ::close(fd);
        if (!modeSet) {
            std::error_code ignored;
            fs::remove(candidate, ignored);
            throw DatabaseFileError("cannot set the mode of " + candidate.string(), FailureKind::CannotWrite);
        }
        return candidate;
    }
    throw DatabaseFileError("no free name for a temporary file beside " + destination.string());
}

void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Moves the log's changes into the file and empties the log; throws when a reader or writer of
// another connection keeps that from finishing.
void emptyLog(db::Connection& connection) {
    db::Statement checkpoint(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (checkpoint.step() && checkpoint.columnInt64(0) != 0)
        throw DatabaseFileError("the database " + connection.path().string() +
                                    " is in use by another program",
                                FailureKind::InUse);
}

// A missing log and one of zero length both count as holding nothing. file_size returns the
// largest possible value on an error, so the size alone would pass the test for a log that
// vanished after exists; the error is therefore looked at last.
bool logHoldsChanges(const fs::path& file) {
    std::error_code error;
    const fs::path log = file.string() + "-wal";
    return fs::exists(log, error) && fs::file_size(log, error) > 0 && !error;
}

// VACUUM rewrites the file through its own log under the usual write lock: other connections wait
// for it or it for them, and all of them stay on the one file. Replacing the file instead would
// leave another program's idle connection writing into the file that was replaced.
void compactInPlace(const fs::path& file) {
    try {
        db::Connection connection(file);
        connection.execute("VACUUM");
        // Shrinks the file now unless another connection is reading; its own checkpoints do it later.
        db::Statement checkpoint(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
        checkpoint.step();
    } catch (const db::DatabaseError& error) {
        // The kind stays Other here, which lets failureKindOf go on to the nested engine error and
        // its result code.
        std::throw_with_nested(DatabaseFileError("cannot compact " + file.string() + ": " + error.what()));
    }
}

} // namespace

void checkIntegrity(const fs::path& file) {
    try {
        db::Connection connection(fs::absolute(file));
        db::Statement check(connection, "PRAGMA integrity_check");
        std::string faults;
        while (check.step()) {
            const std::string line = check.columnText(0);
            // A sound database yields the single row "ok"; otherwise each row describes a fault,
            // and two rows "a" and "b" are reported as "a; b".
            if (line != "ok")
                faults += (faults.empty() ? "" : "; ") + line;
        }
        if (!faults.empty())
            throw DatabaseFileError("the database " + file.string() + " is damaged: " + faults,
                                    FailureKind::Damaged);
    } catch (const db::DatabaseError& error) {
        std::throw_with_nested(DatabaseFileError("the database " + file.string() + " cannot be read: " + error.what()));
    }
}

fs::path backupFileOf(const fs::path& working) {
    // Made absolute first: a bare "samples.mdb" has an empty parent path, which would not name its
    // folder.
    return fs::absolute(working).parent_path() / kBackupFileName;
}

void compactInto(const fs::path& sourceFile, const fs::path& destinationFile) {
    const fs::path source = fs::absolute(sourceFile);
    const fs::path destination = fs::absolute(destinationFile);
    // sameFile is false when the destination does not exist yet, so a new copy takes the longer
    // way below.
    if (sameFile(source, destination)) {
        compactInPlace(source);
        return;
    }
    struct stat sourceStatus {};
    if (::stat(source.c_str(), &sourceStatus) != 0) {
        const int cause = errno;
        throw DatabaseFileError("the database " + source.string() +
                                    " cannot be read: " + std::generic_category().message(cause),
                                kindOfErrno(cause));
    }
    // The mask drops the file type and the special bits: st_mode 0100640 becomes 0640.
    const fs::path temporary = temporaryBeside(destination, sourceStatus.st_mode & 0777);
    try {
        {
            // VACUUM INTO accepts an existing target only if it is empty, as temporaryBeside
            // leaves it. The inner block ends the statement and the connection before the copy is
            // checked.
            db::Connection connection(source);
            emptyLog(connection);
            db::Statement vacuum(connection, "VACUUM INTO ?");
            vacuum.bindText(1, temporary.string());
            vacuum.step();
        }
        // Both steps must come before the rename: afterwards the old file is gone, and a damaged
        // or partly written copy would have taken its place.
        checkIntegrity(temporary);
        flushToDisk(temporary);
        if (fs::exists(destination)) {
            // The file about to be replaced must have nothing left in a log of its own, which would
            // otherwise be read as belonging to the new file. A destination that is no database at all
            // has no log to empty.
            try {
                db::Connection connection(destination);
                // A busy log throws DatabaseFileError, which the handler below does not catch; it
                // reaches the outer catch (...), so the temporary is removed and the destination
                // stays as it was.
                emptyLog(connection);
            } catch (const db::DatabaseError&) {
            }
            // Engine errors were swallowed above, so the log's size on disk decides whether the
            // replacement may go on.
            if (logHoldsChanges(destination))
                throw DatabaseFileError("the database " + destination.string() +
                                            " is in use by another program",
                                        FailureKind::InUse);
        }
        fs::rename(temporary, destination);
        // If this flush fails, the error is reported although the new file is already in place;
        // the handler then finds no temporary to remove.
        flushToDisk(destination.parent_path());
    } catch (const db::DatabaseError& error) {
        removeQuietly(temporary);
        std::throw_with_nested(DatabaseFileError("cannot compact " + source.string() + " into " +
                                                 destination.string() + ": " + error.what()));
    } catch (const fs::filesystem_error& error) {
        removeQuietly(temporary);
        std::throw_with_nested(DatabaseFileError(error.what()));
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

// Goes from the outermost error inwards and stops at the first kind other than Other. A
// DatabaseFileError of kind Other around an engine error with SQLITE_FULL thus gives DiskFull.
// System errors count only if their code maps to the generic category, whose values are errno
// numbers.
FailureKind failureKindOf(const std::exception& error) {
    FailureKind kind = FailureKind::Other;
    if (const auto* file = dynamic_cast<const DatabaseFileError*>(&error))
        kind = file->kind();
    else if (const auto* engine = dynamic_cast<const db::DatabaseError*>(&error))
        kind = kindOfResultCode(engine->primaryCode());
    else if (const auto* system = dynamic_cast<const std::system_error*>(&error);
             system && system->code().default_error_condition().category() == std::generic_category())
        kind = kindOfErrno(system->code().default_error_condition().value());
    if (kind != FailureKind::Other)
        return kind;
    try {
        // Does nothing when no exception is nested, and control then falls through to the final
        // return.
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        return failureKindOf(cause);
    } catch (...) {
    }
    return FailureKind::Other;
}

bool isDiskSpaceShort(const fs::path& folder, std::uintmax_t bytesNeeded) {
    std::error_code error;
    const fs::space_info space = fs::space(folder, error);
    // Exactly as many bytes as needed is enough: 100 available for 100 needed gives false.
    return !error && space.available < bytesNeeded;
}

bool isPlainFileName(const std::wstring& name) {
    // Both separators are refused on every platform. An embedded null would end the name early in
    // a system call, so the file opened would not be the one checked.
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos &&
           name.find(L'\0') == std::wstring::npos;
}

DatabaseFileSet::DatabaseFileSet(const std::vector<fs::path>& databases) {
    for (const fs::path& database : databases) {
        // The empty suffix stands for the database itself, so each database adds four paths,
        // whether or not those files exist.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            m_files.push_back(fs::absolute(database).string() + suffix);
    }
}

// Two tests are needed. sameFile finds links under other names but only for files that exist; the
// comparison of name and folder also covers a log not yet created, so "SAMPLES.MDB-WAL" beside
// samples.mdb is held.
bool DatabaseFileSet::holds(const fs::path& fileName) const {
    const fs::path file = fs::absolute(fileName);
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string name = lower(file.filename().string());
    for (const fs::path& databaseFile : m_files) {
        if (sameFile(file, databaseFile) ||
            (name == lower(databaseFile.filename().string()) && sameFile(file.parent_path(), databaseFile.parent_path())))
            return true;
    }
    return false;
}

std::vector<std::wstring> copyCompanionFiles(const std::vector<std::wstring>& names, const fs::path& fromFolder,
                                             const fs::path& toFolder, const DatabaseFileSet& databaseFiles) {
    std::vector<std::wstring> copied;
    for (const std::wstring& name : names) {
        // Both ends are tested, since a name harmless in the source folder may be a database in
        // the target folder.
        if (!isPlainFileName(name) || databaseFiles.holds(fromFolder / name) || databaseFiles.holds(toFolder / name))
            continue;
        std::error_code error;
        fs::copy_file(fromFolder / name, toFolder / name, fs::copy_options::overwrite_existing, error);
        // A failed copy leaves its name out of the result and does not stop the others.
        if (!error)
            copied.push_back(name);
    }
    return copied;
}

void removeCompanionFiles(const std::vector<std::wstring>& names, const fs::path& folder,
                          const DatabaseFileSet& databaseFiles) {
    for (const std::wstring& name : names) {
        // Asked anew for this folder, whatever was decided when copying; a file that cannot be
        // deleted is left without a report.
        if (isPlainFileName(name) && !databaseFiles.holds(folder / name))
            removeQuietly(folder / name);
    }
}

} // namespace DBMANAGER
