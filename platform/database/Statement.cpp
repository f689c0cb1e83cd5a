/*
 * Takes one SQLite statement from text to results. Construction compiles the text, the bind calls
 * fill parameters numbered from 1, step() moves to a row, and the column readers take cells
 * numbered from 0 out of that row. Overloads that take a name look up the number and pass it on.
 * step() sets m_hasRow while reset() and finalize() clear it, so cells are to be read between a
 * step that returned true and the next step or reset. Refused uses and engine errors are thrown as
 * DatabaseError with the statement's text.
 */
#include "platform/database/Statement.h"

#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Utf8.h"

#include <sqlite3.h>

#include <climits>
#include <type_traits>
#include <utility>

namespace platform::database {

namespace {

const char* typeName(Statement::ColumnType type) {
    switch (type) {
    case Statement::ColumnType::Null:
        return "NULL";
    case Statement::ColumnType::Integer:
        return "an integer";
    case Statement::ColumnType::Real:
        return "a real number";
    case Statement::ColumnType::Text:
        return "text";
    case Statement::ColumnType::Blob:
        return "a blob";
    }
    return "an unknown type";
}

// The engine takes the length as an int, so longer text is refused before the cast could turn its
// size into a wrong or negative one.
int prepare(sqlite3* db, std::string_view sql, sqlite3_stmt** stmt, const char** tail) {
    if (sql.size() > static_cast<std::size_t>(INT_MAX))
        return SQLITE_TOOBIG;
    return sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), stmt, tail);
}

} // namespace

Statement::Statement(Connection& connection, std::string_view sql)
    : Statement(connection, sql, Tail::Refuse) {}

// The delegated constructor has finished before bindAll runs, so if binding throws, the destructor
// still runs and finalizes the statement.
Statement::Statement(Connection& connection, const BoundQuery& query) : Statement(connection, query.sql) {
    bindAll(query.values);
}

Statement::Statement(Connection& connection, std::string_view sql, Tail tail) : m_db(connection.m_db) {
    if (!m_db)
        throw DatabaseError(SQLITE_MISUSE, "connection is closed", std::string(sql));
    const char* rest = nullptr;
    if (prepare(m_db, sql, &m_stmt, &rest) != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db), std::string(sql));
    // rest points just past the first statement, inside the caller's text: for "SELECT 1; SELECT
    // 2" the offset is 9 and the tail is " SELECT 2". The tail is a view, so that text must
    // outlive its use.
    m_tail = sql.substr(static_cast<std::size_t>(rest - sql.data()));
    // m_stmt may be null here without an error: blank or comment-only text compiles to nothing,
    // which is what ends the loop in Connection::execute.
    if (tail == Tail::Allow)
        return;

    if (!m_stmt)
        throw DatabaseError(SQLITE_MISUSE, "no statement in the text", std::string(sql));
    // Anything after the first statement must be blanks or comments; preparing it tells.
    sqlite3_stmt* next = nullptr;
    const int rc = prepare(m_db, m_tail, &next, &rest);
    // A tail that does not compile is refused as well, so "SELECT 1; SELEC" fails just as "SELECT
    // 1; SELECT 2" does.
    if (rc != SQLITE_OK || next) {
        sqlite3_finalize(next);
        // The object is not yet constructed, so the throw below will not run the destructor; the
        // first statement has to be freed here.
        finalize();
        throw DatabaseError(SQLITE_MISUSE, "the text holds more than one statement", std::string(sql));
    }
}

Statement::~Statement() {
    finalize();
}

// The source gives up its handle and is left with null, so the statement is finalized once, by its
// new owner.
Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_tail(std::exchange(other.m_tail, {})), m_hasRow(std::exchange(other.m_hasRow, false)),
      m_rowColumns(std::exchange(other.m_rowColumns, 0)) {}

// The old statement is finalized before its handle is overwritten, or it would leak. Without the
// self check, assigning an object to itself would destroy the statement it should keep.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_tail = std::exchange(other.m_tail, {});
        m_hasRow = std::exchange(other.m_hasRow, false);
        m_rowColumns = std::exchange(other.m_rowColumns, 0);
    }
    return *this;
}

// The handle is nulled as it is freed, so a second call does nothing.
void Statement::finalize() noexcept {
    if (m_stmt)
        sqlite3_finalize(std::exchange(m_stmt, nullptr));
    m_hasRow = false;
}

// Does not return: check(), step() and the readers rely on the throw to stop them. The text comes
// from sql(), which holds placeholders and no bound values.
void Statement::fail(int code, const std::string& message) const {
    throw DatabaseError(code, message, sql());
}

void Statement::check(int rc, const char* what) const {
    if (rc == SQLITE_OK)
        return;
    if (rc == SQLITE_RANGE)
        fail(rc, std::string(what) + ": parameter index out of range");
    // Binding while a run is under way; the connection's message may belong to an earlier error.
    if (rc == SQLITE_MISUSE)
        fail(rc, std::string(what) + ": the statement must be reset first");
    // The code and message are the connection's latest, so no other call on the connection may
    // come between the failure and this line.
    fail(sqlite3_extended_errcode(m_db), std::string(what) + ": " + sqlite3_errmsg(m_db));
}

// ---- binding

void Statement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index), "binding NULL");
}

void Statement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, value), "binding an integer");
}

void Statement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value), "binding a real number");
}

void Statement::bindText(int index, std::string_view utf8) {
    // A null data pointer would bind NULL, so empty text gets a pointer of its own.
    const char* data = utf8.empty() ? "" : utf8.data();
    // SQLITE_TRANSIENT makes the engine copy the bytes before it returns, so the caller's buffer
    // may go away right after the call.
    check(sqlite3_bind_text64(m_stmt, index, data, utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "binding text");
}

void Statement::bindText(int index, std::wstring_view text) {
    // The converted text lasts only until the end of this statement, which is enough because the
    // narrow overload has the engine copy it.
    bindText(index, std::string_view(utf8::fromWide(text)));
}

void Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // As with text, a null pointer would bind NULL instead of an empty blob.
    if (bytes.empty())
        check(sqlite3_bind_zeroblob(m_stmt, index, 0), "binding a blob");
    else
        check(sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT),
              "binding a blob");
}

// The alternative held by the value picks the binder. The last branch takes whatever is not named
// above it, so a new alternative in Value needs a branch of its own unless it is to be bound as
// bytes.
void Statement::bind(int index, const Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                bindNull(index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                bindInt64(index, v);
            else if constexpr (std::is_same_v<T, double>)
                bindDouble(index, v);
            else if constexpr (std::is_same_v<T, std::string>)
                bindText(index, std::string_view(v));
            else if constexpr (std::is_same_v<T, std::wstring>)
                bindText(index, std::wstring_view(v));
            else
                bindBlob(index, std::span<const std::uint8_t>(v));
        },
        value);
}

// The named forms search for the parameter on each call; in a loop over many rows, binding by
// number saves that.
void Statement::bindNull(std::string_view name) {
    bindNull(parameterIndex(name));
}

void Statement::bindInt64(std::string_view name, std::int64_t value) {
    bindInt64(parameterIndex(name), value);
}

void Statement::bindDouble(std::string_view name, double value) {
    bindDouble(parameterIndex(name), value);
}

void Statement::bindText(std::string_view name, std::string_view utf8) {
    bindText(parameterIndex(name), utf8);
}

void Statement::bindText(std::string_view name, std::wstring_view text) {
    bindText(parameterIndex(name), text);
}

void Statement::bindBlob(std::string_view name, std::span<const std::uint8_t> bytes) {
    bindBlob(parameterIndex(name), bytes);
}

void Statement::bind(std::string_view name, const Value& value) {
    bind(parameterIndex(name), value);
}

// The counts must agree because SQLite reads an unbound parameter as NULL without complaint. The
// count is the highest parameter number, not the number of placeholders: "?1, ?3" needs three
// values, and a name used twice needs one.
void Statement::bindAll(const std::vector<Value>& values) {
    if (values.size() != static_cast<std::size_t>(parameterCount()))
        fail(SQLITE_RANGE, std::to_string(values.size()) + " values given for " +
                               std::to_string(parameterCount()) + " parameters");
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i) + 1, values[i]);
}

int Statement::parameterCount() const {
    return sqlite3_bind_parameter_count(m_stmt);
}

// The name includes its prefix, as in ":name". It is copied because the engine wants a terminated
// string, which a view need not be. Numbering starts at 1, which leaves 0 to mean not found.
int Statement::parameterIndex(std::string_view name) const {
    const int index = sqlite3_bind_parameter_index(m_stmt, std::string(name).c_str());
    if (index == 0)
        fail(SQLITE_RANGE, "no parameter named \"" + std::string(name) + "\"");
    return index;
}

// ---- running

bool Statement::step() {
    // Cleared first, so that a step that ends the run or throws leaves no row to read.
    m_hasRow = false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        // Counted once a row rather than at every cell read; a step may have prepared the statement
        // again after a schema change, so the count is taken afresh.
        m_rowColumns = sqlite3_column_count(m_stmt);
        return m_hasRow = true;
    }
    // Callers should stop at the first false: SQLite starts a finished statement again on the next
    // step, so an INSERT would run twice.
    if (rc == SQLITE_DONE)
        return false;
    // A lock held by another connection past the busy time-out also ends up here, as SQLITE_BUSY.
    fail(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db));
}

// Ends the run but keeps the bound values, so the next step runs again with the same ones unless
// they are bound anew or cleared.
void Statement::reset() noexcept {
    // The result repeats the last step's error, which that step has already thrown.
    sqlite3_reset(m_stmt);
    m_hasRow = false;
}

// Sets every parameter back to NULL, which keeps a reused statement from carrying over a value
// that the new round does not bind.
void Statement::clearBindings() noexcept {
    sqlite3_clear_bindings(m_stmt);
}

// Transaction control such as COMMIT counts as read-only to SQLite, although it can cause changes
// to be written.
bool Statement::isReadOnly() const {
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

// Gives empty text when there is no handle, so an error can still be built after finalize().
std::string Statement::sql() const {
    const char* text = m_stmt ? sqlite3_sql(m_stmt) : nullptr;
    return text ? text : "";
}

// ---- columns

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

// Checked against the statement's own column count and not the current row, so names can be read
// before the first step.
std::string Statement::columnName(int index) const {
    if (index < 0 || index >= columnCount())
        fail(SQLITE_RANGE, "column index " + std::to_string(index) + " out of range");
    const char* name = sqlite3_column_name(m_stmt, index);
    if (!name)
        fail(SQLITE_NOMEM, "out of memory reading a column name");
    return name;
}

// The match is exact, including case, and the first one wins: for "SELECT 1 AS n, 2 AS n" the name
// "n" gives 0.
std::optional<int> Statement::findColumn(std::string_view name) const {
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        const char* columnName = sqlite3_column_name(m_stmt, i);
        if (columnName && name == columnName)
            return i;
    }
    return std::nullopt;
}

int Statement::columnIndex(std::string_view name) const {
    const auto index = findColumn(name);
    if (!index)
        fail(SQLITE_RANGE, "no column named \"" + std::string(name) + "\" in the result");
    return *index;
}

// A missing row is reported before a bad index, since without a row no index could be right.
void Statement::noSuchCell(int index) const {
    if (!m_hasRow)
        fail(SQLITE_MISUSE, "no current row");
    fail(SQLITE_RANGE, "column index " + std::to_string(index) + " out of range");
}

// This is the type of the value stored in this row, not the column's declared type, so it can
// differ from row to row.
Statement::ColumnType Statement::columnType(int index) const {
    checkColumn(index);
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Real;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

// Refuses a mismatch because SQLite would convert silently: both NULL and the text "abc" would
// read as the integer 0. For a column that may be NULL, ask isNull() first.
void Statement::expectType(int index, ColumnType wanted, const char* what) const {
    const ColumnType actual = columnType(index);
    if (actual != wanted)
        mismatch(index, actual, what);
}

void Statement::mismatch(int index, ColumnType actual, const char* what) const {
    // Reads, for example: column "n" holds text, not an integer.
    fail(SQLITE_MISMATCH, "column \"" + columnName(index) + "\" holds " + typeName(actual) + ", not " + what);
}

bool Statement::isNull(int index) const {
    return columnType(index) == ColumnType::Null;
}

std::int64_t Statement::columnInt64(int index) const {
    expectType(index, ColumnType::Integer, typeName(ColumnType::Integer));
    return sqlite3_column_int64(m_stmt, index);
}

double Statement::columnDouble(int index) const {
    // Whole numbers widen without loss of meaning; SQLite stores 2.0 in an INTEGER column as 2.
    const ColumnType actual = columnType(index);
    if (actual != ColumnType::Integer && actual != ColumnType::Real)
        mismatch(index, actual, typeName(ColumnType::Real));
    return sqlite3_column_double(m_stmt, index);
}

Statement::Cell Statement::columnCell(int index) const {
    checkColumn(index);
    return readCell(index);
}

// The row is checked once and the cells are then read without a check each. Passing the same
// vector for every row reuses its storage; the text views in it end with the next step or reset.
void Statement::rowCells(std::vector<Cell>& cells) const {
    if (!m_hasRow)
        noSuchCell(0);
    cells.resize(static_cast<std::size_t>(m_rowColumns));
    for (int index = 0; index < m_rowColumns; ++index)
        cells[static_cast<std::size_t>(index)] = readCell(index);
}

// Does no checks of its own: the caller must have made sure that there is a row and that the index
// is within it.
Statement::Cell Statement::readCell(int index) const {
    // The cell's value is looked up once and read directly, which is safe on a connection that one
    // thread uses at a time, as every connection here is.
    sqlite3_value* value = sqlite3_column_value(m_stmt, index);
    Cell cell;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        cell.type = ColumnType::Integer;
        cell.integer = sqlite3_value_int64(value);
        // Whole numbers fill both fields, so a reader of number need not look at the type. Above
        // 2^53 number may be rounded, while integer stays exact.
        cell.number = static_cast<double>(cell.integer);
        break;
    case SQLITE_FLOAT:
        cell.type = ColumnType::Real;
        cell.number = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT: {
        // The text pointer first, then its length: that order keeps SQLite from converting twice.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int size = sqlite3_value_bytes(value);
        if (!text)
            fail(SQLITE_NOMEM, "out of memory reading column \"" + columnName(index) + "\"");
        cell.type = ColumnType::Text;
        // A view into the engine's buffer, not a copy: it is valid until the statement is stepped,
        // reset or finalized.
        cell.text = std::string_view(text, static_cast<std::size_t>(size));
        break;
    }
    case SQLITE_BLOB:
        // Only the type is reported for a blob; columnBlob() reads the bytes.
        cell.type = ColumnType::Blob;
        break;
    default:
        break;
    }
    return cell;
}

std::string Statement::columnText(int index) const {
    expectType(index, ColumnType::Text, typeName(ColumnType::Text));
    // The text pointer first, then its length: that order keeps SQLite from converting twice.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    if (!text)
        fail(SQLITE_NOMEM, "out of memory reading column \"" + columnName(index) + "\"");
    // Built with its length, so text with a NUL byte inside is not cut short.
    return std::string(text, static_cast<std::size_t>(size));
}

// Saves the copy columnText() makes, but the view ends with the next step, reset or finalize; text
// needed longer must be copied.
std::string_view Statement::columnTextView(int index) const {
    expectType(index, ColumnType::Text, typeName(ColumnType::Text));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    if (!text)
        fail(SQLITE_NOMEM, "out of memory reading column \"" + columnName(index) + "\"");
    return std::string_view(text, static_cast<std::size_t>(size));
}

std::wstring Statement::columnWideText(int index) const {
    // Converted from SQLite's own buffer: no narrow copy on the way.
    return utf8::toWide(columnTextView(index));
}

Blob Statement::columnBlob(int index) const {
    expectType(index, ColumnType::Blob, typeName(ColumnType::Blob));
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    // SQLite returns a null pointer for a blob of no bytes, so null becomes an empty Blob and not
    // an error.
    return data ? Blob(data, data + size) : Blob();
}

// The reader is chosen by the stored type, so none of them refuses the cell. Text comes back as
// UTF-8, even if it was bound from a wide string.
Value Statement::columnValue(int index) const {
    switch (columnType(index)) {
    case ColumnType::Integer:
        return columnInt64(index);
    case ColumnType::Real:
        return columnDouble(index);
    case ColumnType::Text:
        return columnText(index);
    case ColumnType::Blob:
        return columnBlob(index);
    case ColumnType::Null:
        break;
    }
    return kNull;
}

// The named readers compare column names on each call; in a long loop, looking the index up once
// beforehand is cheaper.
Statement::ColumnType Statement::columnType(std::string_view name) const {
    return columnType(columnIndex(name));
}

bool Statement::isNull(std::string_view name) const {
    return isNull(columnIndex(name));
}

std::int64_t Statement::columnInt64(std::string_view name) const {
    return columnInt64(columnIndex(name));
}

double Statement::columnDouble(std::string_view name) const {
    return columnDouble(columnIndex(name));
}

std::string Statement::columnText(std::string_view name) const {
    return columnText(columnIndex(name));
}

std::wstring Statement::columnWideText(std::string_view name) const {
    return columnWideText(columnIndex(name));
}

Blob Statement::columnBlob(std::string_view name) const {
    return columnBlob(columnIndex(name));
}

Value Statement::columnValue(std::string_view name) const {
    return columnValue(columnIndex(name));
}

} // namespace platform::database
