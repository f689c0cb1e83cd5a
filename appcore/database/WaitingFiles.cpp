/*
 * Takes over the file of waiting rows beside the current database, tells what was found in it, and
 * keeps a table of the file lines already stored. takeWaitingFile runs the steps in order:
 * fileToTake chooses the file, take reads it, and fileTaken reports and drops a file that did not
 * open. The caller owns the file object and the path last taken from, and must pass the same two
 * each time. The line functions share runOnce and the cached statements of CArchiveWindow.
 */
#include "appcore/database/WaitingFiles.h"

#include "appcore/common/CoreErrorReport.h"
#include "appcore/common/CoreStrings.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArchiveSingletons.h"
#include "appcore/database/CArchiveManager.h"
#include "appcore/database/CArchiveWindow.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "platform/system/Format.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "viscocommon/ArchiveException.h"

#include <locale>

namespace APPCORE {

namespace {

// Gives the number of a core string. None ends in the same text as OtherKind, so callers test for
// a refusal first.
unsigned refusalText(WaitingRowsFile::Refusal refusal) {
    switch (refusal) {
    case WaitingRowsFile::Refusal::SymbolicLink:
        return kWaitingFileIsLink;
    case WaitingRowsFile::Refusal::Fifo:
        return kWaitingFileIsFifo;
    case WaitingRowsFile::Refusal::Folder:
        return kWaitingFileIsFolder;
    case WaitingRowsFile::Refusal::Socket:
        return kWaitingFileIsSocket;
    case WaitingRowsFile::Refusal::Device:
        return kWaitingFileIsDevice;
    case WaitingRowsFile::Refusal::OtherUsers:
        return kWaitingFileIsOtherUsers;
    case WaitingRowsFile::Refusal::Unreadable:
        return kWaitingFileUnreadable;
    case WaitingRowsFile::Refusal::OtherKind:
    case WaitingRowsFile::Refusal::None:
        break;
    }
    return kWaitingFileIsOtherKind;
}

// The exception is built only to carry the text to reportCoreError; it is never thrown.
void report(const std::wstring& reason) {
    ExceptionInfo info;
    info.archived = true;
    info.reason = reason;
    ArchiveException error(info);
    reportCoreError(error);
}

// Tells what taking the file found, when it is worth telling: what stands at its path when it was
// left, and the damaged lines with where they are kept.
void tellWhatTheFileHeld(const std::filesystem::path& file, const WaitingRowsFile::Taken& taken) {
    const std::locale& classic = std::locale::classic();
    if (taken.refusal != WaitingRowsFile::Refusal::None) {
        // The cause is formatted first and then set into the second text as a part of it, beside
        // the file's path.
        const std::wstring what = platform::format::formatW(classic, loadCoreText(refusalText(taken.refusal)),
                                                            platform::format::utf8ToWide(taken.error));
        logArchiveLine("The file " + file.string() + " is left as it is: " + platform::format::wideToUtf8(what));
        report(platform::format::formatW(classic, loadCoreText(kWaitingFileLeft), file.wstring(), what));
        return;
    }
    if (taken.damagedLines == 0)
        return;
    logArchiveLine(std::to_string(taken.damagedLines) + " damaged lines of " + file.string() + " were left out" +
                   (taken.damagedKeptAs.empty() ? ", no copy made" : ", kept in " + taken.damagedKeptAs.string()));
    if (taken.damagedKeptAs.empty())
        report(platform::format::formatW(classic, loadCoreText(kWaitingFileDamagedUnkept), int(taken.damagedLines),
                                         file.wstring()));
    else
        report(platform::format::formatW(classic, loadCoreText(kWaitingFileDamaged), int(taken.damagedLines),
                                         file.wstring(), taken.damagedKeptAs.wstring()));
}

} // namespace

// Returns true once per database path: later calls with the same path give false, also when the
// file was then refused. False leaves both the file and the path as they were.
bool fileToTake(std::optional<WaitingRowsFile>& file, std::filesystem::path& takenFrom, std::string_view suffix,
                std::size_t reserve) {
    const std::wstring directory = GetArchiveManager()->getArchiveDirectory();
    if (directory.empty())
        return false;
    const std::filesystem::path database = ArchiveDatabaseFile(directory);
    // Until this program holds the database nothing is recorded, so a later call tries again.
    if (database == takenFrom || !archiveManager().holds(database))
        return false;
    takenFrom = database;
    // The suffix goes after the database's whole name, which puts the file in the same folder. Any
    // file object from an earlier database is destroyed here.
    file.emplace(database.string() + std::string(suffix), reserve);
    return true;
}

// Needs a file object set by fileToTake. The report comes first because it reads the path from the
// object that the reset below destroys.
std::optional<WaitingRowsFile::Taken> fileTaken(std::optional<WaitingRowsFile>& file, WaitingRowsFile::Taken taken) {
    tellWhatTheFileHeld(file->path(), taken);
    if (!file->isOpen()) {
        file.reset();
        return std::nullopt;
    }
    return taken;
}

// An empty result has two meanings: there was nothing to take now, or the file was left as it is.
// In the second case the file object is empty too.
std::optional<WaitingRowsFile::Taken> takeWaitingFile(std::optional<WaitingRowsFile>& file,
                                                      std::filesystem::path& takenFrom,
                                                      std::string_view suffix, std::size_t reserve) {
    if (!fileToTake(file, takenFrom, suffix, reserve))
        return std::nullopt;
    return fileTaken(file, file->take());
}

namespace {

// The look-up goes by Line alone, so the same number recorded for two files counts as one line;
// File serves only to find or delete all lines of one file.
constexpr char kLineStoredSql[] = "SELECT 1 FROM \"Waiting Lines Stored\" WHERE Line = ?1";
constexpr char kRecordLineSql[] =
    "INSERT OR REPLACE INTO \"Waiting Lines Stored\" (Line, File) VALUES (?1, ?2)";
constexpr char kAnyLineOfSql[] = "SELECT 1 FROM \"Waiting Lines Stored\" WHERE File = ?1 LIMIT 1";
constexpr char kDropLinesOfSql[] = "DELETE FROM \"Waiting Lines Stored\" WHERE File = ?1";

// Runs the cached statement with the values; whether it gave a row. Reset after: a statement left
// part way would hold its read of the file open.
bool runOnce(const char* sql, const std::vector<platform::database::Value>& values) {
    platform::database::Statement& statement = CArchiveWindow::cachedStatement(sql);
    const struct Reset {
        platform::database::Statement& statement;
        ~Reset() { statement.reset(); }
    } reset{statement};
    // SQLite refuses to bind values to a statement that has been stepped and not reset, so the
    // cached one is reset before use as well.
    statement.reset();
    statement.bindAll(values);
    // One step is enough: it runs an insert or delete to its end, and for a query only the first
    // row matters.
    return statement.step();
}

} // namespace

bool lineStored(std::int64_t line) {
    return runOnce(kLineStoredSql, {line});
}

// Starts no transaction of its own, so within one the caller has open on this connection the
// record is committed or rolled back with the rest. Recording a line again replaces its entry if
// the table holds Line unique.
void recordLineStored(std::int64_t line, std::string_view file) {
    runOnce(kRecordLineSql, {line, std::string(file)});
}

bool anyLineStored(std::string_view file) noexcept try {
    CArchiveWindow::openDatabase();
    return runOnce(kAnyLineOfSql, {std::string(file)});
} catch (...) {
    // A failure counts as yes, so that records which could not be looked for are not taken as
    // gone.
    return true;
}

bool dropLinesStored(std::string_view file) noexcept try {
    // Looked for first: the deletion would take the file's write lock each time.
    if (!anyLineStored(file))
        return true;
    platform::database::Transaction transaction(CArchiveWindow::openDatabase());
    runOnce(kDropLinesOfSql, {std::string(file)});
    transaction.commit();
    return true;
} catch (...) {
    return false;
}

// A failure to log is dropped here, since an exception leaving a noexcept function would end the
// program.
void logArchiveLine(const std::string& text) noexcept try {
    HVXCMN::GetExceptionLogger().logException(HVXCMN::HVXArchiveException(text));
} catch (...) {
}

} // namespace APPCORE
