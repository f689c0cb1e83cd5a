#include "dbmanager/files/ArchiveOperations.h"

#include "dbmanager/files/DatabaseFiles.h"
#include "dbmanager/files/FileAccess.h"
#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"

namespace db = platform::database;
namespace fs = std::filesystem;

namespace DBMANAGER {

namespace {

constexpr int kMostCompanionFiles = 10000;

std::string quotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The table's columns in the working database's order, quoted.
std::vector<std::string> columnsOf(db::Connection& connection, const std::string& table) {
    db::Statement info(connection, "PRAGMA main.table_info(" + quotedName(table) + ")");
    std::vector<std::string> columns;
    while (info.step())
        columns.push_back(quotedName(info.columnText(1)));
    if (columns.empty())
        throw DatabaseFileError("the working database has no table " + table);
    return columns;
}

std::string joined(const std::vector<std::string>& columns, const std::string& prefix = {}) {
    std::string text;
    for (const std::string& column : columns)
        text += (text.empty() ? "" : ", ") + prefix + column;
    return text;
}

// "a.c1 IS b.c1 AND ...": the same error row, NULLs included.
std::string sameRow(const std::vector<std::string>& columns, const std::string& a, const std::string& b) {
    std::string text;
    for (const std::string& column : columns)
        text += (text.empty() ? "" : " AND ") + a + "." + column + " IS " + b + "." + column;
    return text;
}

std::int64_t countOf(db::Connection& connection, const std::string& sql, const std::string& cutoff = {}) {
    db::Statement count(connection, sql);
    if (count.parameterCount() > 0)
        count.bindText(1, cutoff);
    count.step();
    return count.columnInt64(0);
}

void run(db::Connection& connection, const std::string& sql, const std::string* value = nullptr) {
    db::Statement statement(connection, sql);
    if (value)
        statement.bindText(1, *value);
    while (statement.step()) {
    }
}

// Attaches the archive for the connection's life; the path is a bound value.
void attachArchive(db::Connection& connection, const fs::path& archive) {
    db::Statement attach(connection, "ATTACH DATABASE ? AS archive");
    attach.bindText(1, fs::absolute(archive).string());
    attach.step();
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    return sameFile(fs::absolute(a).parent_path(), fs::absolute(b).parent_path());
}

// What no companion file may be while the two files are worked on.
DatabaseFileSet databaseFilesOf(const fs::path& working, const fs::path& archive) {
    return DatabaseFileSet({working, backupFileOf(working), archive});
}

} // namespace

std::vector<std::wstring> companionFileNames(const fs::path& database, const std::string* cutoff) {
    db::Connection connection(fs::absolute(database));
    db::Statement query(connection,
                        std::string("SELECT DISTINCT \"Spare String 2\" FROM Samples WHERE \"Known Viscosity\" = -3") +
                            (cutoff ? " AND Timestamp <= ?" : "") + " LIMIT " + std::to_string(kMostCompanionFiles));
    if (cutoff)
        query.bindText(1, *cutoff);
    std::vector<std::wstring> names;
    while (query.step()) {
        if (!query.isNull(0) && !query.columnWideText(0).empty())
            names.push_back(query.columnWideText(0));
    }
    return names;
}

std::int64_t archiveOldRows(const ArchiveRequest& request) {
    compactInto(request.working, request.archive);

    const DatabaseFileSet databaseFiles = databaseFilesOf(request.working, request.archive);
    std::vector<std::wstring> copied;
    if (!sameFolder(request.working, request.archive))
        copied = copyCompanionFiles(companionFileNames(request.working, &request.cutoff),
                                    fs::absolute(request.working).parent_path(),
                                    fs::absolute(request.archive).parent_path(), databaseFiles);
    std::int64_t archived = 0;
    {
        db::Connection archive(fs::absolute(request.archive));
        // Deleted rows are overwritten, not just unlinked: the users' password hashes and the pruned
        // rows must not stay readable in the archive's free space.
        archive.execute("PRAGMA secure_delete = ON");
        db::Transaction transaction(archive);
        run(archive, "DELETE FROM Samples WHERE Timestamp IS NULL OR Timestamp > ?", &request.cutoff);
        run(archive, "DELETE FROM Errors WHERE Timestamp IS NULL OR Timestamp > ?", &request.cutoff);
        // An archive is handed around; the users and their password hashes stay in the working file.
        run(archive, "DELETE FROM Users");
        archived = countOf(archive, "SELECT (SELECT COUNT(*) FROM Samples) + (SELECT COUNT(*) FROM Errors)");
        transaction.commit();
    }
    if (!request.removeFromWorking)
        return archived;

    db::Connection working(fs::absolute(request.working));
    attachArchive(working, request.archive);
    const std::vector<std::string> errorColumns = columnsOf(working, "Errors");
    {
        db::Transaction transaction(working);
        // Rows stored since the copy was made, or a copy that lost some, stop the removal.
        const std::int64_t samplesMissing = countOf(
            working,
            "SELECT COUNT(*) FROM main.Samples AS w WHERE w.Timestamp <= ?"
            " AND NOT EXISTS (SELECT 1 FROM archive.Samples AS a WHERE a.s_GUID = w.s_GUID)",
            request.cutoff);
        const std::int64_t errorsMissing = countOf(
            working,
            "SELECT COUNT(*) FROM main.Errors AS w WHERE w.Timestamp <= ?"
            " AND NOT EXISTS (SELECT 1 FROM archive.Errors AS a WHERE " + sameRow(errorColumns, "a", "w") + ")",
            request.cutoff);
        if (samplesMissing != 0 || errorsMissing != 0)
            throw DatabaseFileError("the archive " + request.archive.string() +
                                    " does not hold every row to be removed; nothing was removed");
        run(working, "DELETE FROM main.Samples WHERE Timestamp <= ?", &request.cutoff);
        run(working, "DELETE FROM main.Errors WHERE Timestamp <= ?", &request.cutoff);
        transaction.commit();
    }
    removeCompanionFiles(copied, fs::absolute(request.working).parent_path(), databaseFiles);
    return archived;
}

ImportCounts importArchiveRows(const fs::path& workingFile, const fs::path& archiveFile) {
    if (!sameFolder(workingFile, archiveFile))
        copyCompanionFiles(companionFileNames(archiveFile, nullptr), fs::absolute(archiveFile).parent_path(),
                           fs::absolute(workingFile).parent_path(), databaseFilesOf(workingFile, archiveFile));

    db::Connection working(fs::absolute(workingFile));
    attachArchive(working, archiveFile);
    const std::vector<std::string> sampleColumns = columnsOf(working, "Samples");
    const std::vector<std::string> errorColumns = columnsOf(working, "Errors");

    // The archive's columns are named through its table: one it lacks is an error, which leaves the
    // working database as it was.
    db::Transaction transaction(working);
    const std::int64_t archived = countOf(working, "SELECT COUNT(*) FROM archive.Samples") +
                                  countOf(working, "SELECT COUNT(*) FROM archive.Errors");
    // The log of the VI links (files the program has opened keep one) takes an entry for each linked
    // row stored; the rows restored were linked long before, and a moving VI window that reads them
    // as links made now would send their pairs again.
    const bool linkLog =
        countOf(working, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = 'VI Links'") != 0;
    const std::int64_t lastLink = linkLog ? countOf(working, "SELECT coalesce(max(Seq), 0) FROM main.\"VI Links\"") : 0;
    // A row the working database holds is never replaced by the archive's older copy.
    run(working, "INSERT INTO main.Samples (" + joined(sampleColumns) + ") SELECT " + joined(sampleColumns, "a.") +
                     " FROM archive.Samples AS a"
                     " WHERE NOT EXISTS (SELECT 1 FROM main.Samples AS w WHERE w.s_GUID = a.s_GUID)");
    ImportCounts counts;
    counts.restored = working.changes();
    if (linkLog) {
        db::Statement forget(working, "DELETE FROM main.\"VI Links\" WHERE Seq > ?");
        forget.bindInt64(1, lastLink);
        forget.step();
    }
    // Equal error rows are distinct errors (the same fault twice in one second): the n-th copy of a
    // row in the archive is added unless the working database holds that row n times already, so
    // every row of either file stays and importing the archive again adds nothing.
    run(working, "INSERT INTO main.Errors (" + joined(errorColumns) + ") SELECT " + joined(errorColumns, "a.") +
                     " FROM (SELECT *, row_number() OVER (PARTITION BY " + joined(errorColumns, "e.") +
                     ") AS copyNumber FROM archive.Errors AS e) AS a"
                     " WHERE a.copyNumber > (SELECT count(*) FROM main.Errors AS w WHERE " +
                     sameRow(errorColumns, "w", "a") + ")");
    counts.restored += working.changes();
    counts.kept = archived - counts.restored;
    const std::int64_t samplesMissing =
        countOf(working, "SELECT COUNT(*) FROM archive.Samples AS a"
                         " WHERE NOT EXISTS (SELECT 1 FROM main.Samples AS w WHERE w.s_GUID = a.s_GUID)");
    if (samplesMissing != 0)
        throw DatabaseFileError("the import of " + archiveFile.string() + " is incomplete; nothing was imported");
    transaction.commit();
    return counts;
}

} // namespace DBMANAGER
