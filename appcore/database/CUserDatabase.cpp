/*
 * Carries out lookups, stores, listings and removals on the Users table by handing each to the
 * database thread. A public method sends a request code with the address of its argument;
 * handleRequest turns the address back into the type that belongs to the code and calls the
 * private handler, which opens the database and runs the SQL. Handlers return 1 when done, also
 * when nothing matched, and a 0 coming back from send makes the public method throw.
 */
#include "appcore/database/CUserDatabase.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/common/TextConversion.h"
#include "appcore/database/DatabaseFields.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "viscocommon/ArchiveException.h"

#include <cstdint>
#include <optional>

namespace {

namespace db = platform::database;

constexpr int kNobodysLevel = 10;

constexpr unsigned kUsersInitFailed = 261;
constexpr unsigned kUsersReadFailed = 263;
constexpr unsigned kUsersWriteFailed = 264;

constexpr char kFindSql[] = "SELECT * FROM Users WHERE Name = ?";
// Gives a single row even when several share the name. store only asks whether there is one, while
// remove deletes exactly that row by its rowid.
constexpr char kFirstRowSql[] = "SELECT rowid FROM Users WHERE Name = ? LIMIT 1";
constexpr char kInsertSql[] = "INSERT INTO Users ([Name], [Password], [Level]) VALUES (?, ?, ?)";
constexpr char kUpdateSql[] = "UPDATE Users SET [Password] = ?, [Level] = ? WHERE ([Name] = ?)";
// A row whose Level is NULL is not listed, since comparing NULL with a number is not true in SQL.
constexpr char kListSql[] = "SELECT * FROM Users WHERE (Level < ?)";
constexpr char kDeleteSql[] = "DELETE FROM Users WHERE rowid = ?";

// The table keeps levels as 16-bit numbers.
int levelAt(const db::Statement& statement, int column) {
    // Only the low 16 bits count, read as signed: a stored 65535 comes out as -1. A NULL level
    // reads as 0.
    return static_cast<std::int16_t>(APPCORE::integerAt(statement, column));
}

std::optional<std::int64_t> firstRowOf(db::Connection& connection, const std::wstring& name) {
    db::Statement lookUp(connection, kFirstRowSql);
    lookUp.bindText(1, name);
    if (!lookUp.step())
        return std::nullopt;
    return lookUp.columnInt64(0);
}

} // namespace

void CUserDatabase::loadTexts() {
    m_initFailedText = APPCORE::loadCoreText(kUsersInitFailed);
    m_readFailedText = APPCORE::loadCoreText(kUsersReadFailed);
    m_writeFailedText = APPCORE::loadCoreText(kUsersWriteFailed);
}

void CUserDatabase::fail(unsigned textId, const std::wstring& text) const {
    // Texts are loaded when the database thread opens the archive; before that, load them here.
    ExceptionInfo info;
    info.reason = text.empty() ? APPCORE::loadCoreText(textId) : text;
    throw ArchiveException(info);
}

void CUserDatabase::FindUser(User& user) {
    // find binds the name as it stands, whereas store and remove trim in their handlers, so the
    // trimming has to happen before the request is sent.
    user.name = APPCORE::trimmed(user.name);
    if (send(kFindUser, &user) == 0)
        fail(kUsersReadFailed, m_readFailedText);
}

void CUserDatabase::StoreUser(const User& user) {
    if (send(kStoreUser, &user) == 0)
        fail(kUsersWriteFailed, m_writeFailedText);
}

void CUserDatabase::ListUsersBelow(std::vector<std::wstring>& names, int level) {
    // The request and the vector it points to belong to the caller's side; the handler may use
    // them because send returns only after the request is done.
    const ListRequest request{&names, level};
    if (send(kListUsers, &request) == 0)
        fail(kUsersReadFailed, m_readFailedText);
}

void CUserDatabase::RemoveUser(std::wstring name) {
    if (send(kRemoveUser, &name) == 0)
        fail(kUsersWriteFailed, m_writeFailedText);
}

// The casts are unchecked: each code must keep the argument type its public method sends. find
// alone gets a User it may change, as its answer goes back through the same record. An unknown
// code gives 0, which callers treat as a failure.
CArchiveWindow::LRESULT CUserDatabase::handleRequest(UINT message, LPARAM request) {
    switch (message) {
    case kFindUser:
        return find(*reinterpret_cast<User*>(request));
    case kStoreUser:
        return store(*reinterpret_cast<const User*>(request));
    case kListUsers:
        return list(*reinterpret_cast<const ListRequest*>(request));
    case kRemoveUser:
        return remove(*reinterpret_cast<const std::wstring*>(request));
    default:
        return 0;
    }
}

CArchiveWindow::LRESULT CUserDatabase::find(User& user) {
    db::Connection& connection = openDatabase();
    db::Statement statement(connection, kFindSql);
    statement.bindText(1, user.name);
    if (!statement.step()) {
        // No match counts as success, so callers recognise it by the emptied name.
        user = User{{}, {}, kNobodysLevel};
        return 1;
    }
    // The query selects every column, so positions are looked up by name. A column that is not
    // found leaves its field at empty text or level 0, which differs from the level 10 of an
    // absent user.
    const std::optional<int> name = statement.findColumn("Name");
    const std::optional<int> password = statement.findColumn("Password");
    const std::optional<int> level = statement.findColumn("Level");
    User found{{}, {}, 0};
    if (name)
        found.name = APPCORE::trimmed(APPCORE::textAt(statement, *name));
    if (password)
        found.password = APPCORE::trimmed(APPCORE::textAt(statement, *password));
    if (level)
        found.level = levelAt(statement, *level);
    // The record is replaced only after all fields are read, so an exception on the way leaves the
    // caller's password and level as they were.
    user = std::move(found);
    return 1;
}

CArchiveWindow::LRESULT CUserDatabase::store(const User& user) {
    const std::wstring name = APPCORE::trimmed(user.name);
    // Returns success before the database is even opened, so the caller sees no exception for a
    // blank name.
    if (name.empty())
        return 1;
    db::Connection& connection = openDatabase();
    // The lookup and the write it decides on share one transaction, and commit is reached only if
    // none of the steps threw.
    db::Transaction transaction(connection);
    if (firstRowOf(connection, name)) {
        db::Statement update(connection, kUpdateSql);
        // Parameters follow the order of the question marks: the name comes last in the update but
        // first in the insert.
        update.bindText(1, user.password);
        update.bindInt64(2, user.level);
        update.bindText(3, name);
        update.step();
    } else {
        db::Statement insert(connection, kInsertSql);
        insert.bindText(1, name);
        insert.bindText(2, user.password);
        insert.bindInt64(3, user.level);
        insert.step();
    }
    transaction.commit();
    return 1;
}

CArchiveWindow::LRESULT CUserDatabase::list(const ListRequest& request) {
    db::Connection& connection = openDatabase();
    db::Statement statement(connection, kListSql);
    statement.bindInt64(1, request.level);
    const std::optional<int> name = statement.findColumn("Name");
    // The limit counts rows read, including those with blank names that are not appended, and is
    // tested first so that no row beyond it is fetched.
    for (int row = 0; row < kMaxRows && statement.step(); ++row) {
        if (!name)
            continue;
        std::wstring text = APPCORE::trimmed(APPCORE::textAt(statement, *name));
        if (!text.empty())
            request.names->push_back(std::move(text));
    }
    return 1;
}

CArchiveWindow::LRESULT CUserDatabase::remove(const std::wstring& text) {
    const std::wstring name = APPCORE::trimmed(text);
    db::Connection& connection = openDatabase();
    db::Transaction transaction(connection);
    if (const std::optional<std::int64_t> row = firstRowOf(connection, name)) {
        db::Statement remove(connection, kDeleteSql);
        remove.bindInt64(1, *row);
        remove.step();
    }
    transaction.commit();
    return 1;
}
