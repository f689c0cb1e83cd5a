#pragma once

#include "platform/database/BoundQuery.h"
#include "platform/database/Value.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::database {

class Connection;

// One prepared statement, finalized by the destructor. Outside values are always bound to
// placeholders, never pasted into the text. Parameters count from 1 (SQLite's convention), columns
// from 0; names are matched exactly, letter case included ("Tray Position", ":id").
//
// Usage: bind, then step() until it returns false; read columns while step() returned true.
// Failures throw DatabaseError carrying the statement's text.
class ORVANTA_EXPORT Statement {
public:
    enum class ColumnType { Null, Integer, Real, Text, Blob };

    // Prepares exactly one statement; text holding a second statement is refused, so a query
    // handed over from elsewhere cannot smuggle in another one.
    Statement(Connection& connection, std::string_view sql);
    // Prepares the query's text and binds its values in order.
    Statement(Connection& connection, const BoundQuery& query);
    ~Statement();

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binding by parameter index (from 1) or by name with its prefix (":name", "@name", "$name").
    void bindNull(int index);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view utf8);
    void bindText(int index, std::wstring_view text);
    void bindBlob(int index, std::span<const std::uint8_t> bytes);
    void bind(int index, const Value& value);

    void bindNull(std::string_view name);
    void bindInt64(std::string_view name, std::int64_t value);
    void bindDouble(std::string_view name, double value);
    void bindText(std::string_view name, std::string_view utf8);
    void bindText(std::string_view name, std::wstring_view text);
    void bindBlob(std::string_view name, std::span<const std::uint8_t> bytes);
    void bind(std::string_view name, const Value& value);

    // Binds values[i] to parameter i + 1; the count must match the statement's parameters.
    void bindAll(const std::vector<Value>& values);

    int parameterCount() const;
    int parameterIndex(std::string_view name) const; // throws when the statement has no such name

    // Runs the statement to its next row: true while a row is available, false once done.
    bool step();
    // Back to the start for another run; bindings stay until cleared.
    void reset() noexcept;
    void clearBindings() noexcept;

    // True when running the statement cannot change the database (SELECT, not DELETE/INSERT/...),
    // so a caller that accepts only queries can refuse the rest before running them.
    bool isReadOnly() const;
    std::string sql() const;

    int columnCount() const;
    std::string columnName(int index) const;
    std::optional<int> findColumn(std::string_view name) const;
    int columnIndex(std::string_view name) const; // throws when the result has no such column

    // Column values of the current row. The typed reads check the stored type and throw on a
    // mismatch, NULL included; a double may be read from an integer. columnValue reads any type.
    ColumnType columnType(int index) const;
    bool isNull(int index) const;
    std::int64_t columnInt64(int index) const;
    double columnDouble(int index) const;
    // A cell of the current row as it is stored: its type and its value, read with one lookup of the
    // cell, for a caller that takes several types (where columnType and a typed read would make two).
    // An integer also reads as a number; text is valid until the next step, reset or read of the
    // same column. A blob's bytes are not read.
    struct Cell {
        ColumnType type = ColumnType::Null;
        double number = 0;        // Integer, Real
        std::int64_t integer = 0; // Integer
        std::string_view text;    // Text
    };
    Cell columnCell(int index) const;
    // Every cell of the current row, in column order, each as columnCell reads it: one call for a
    // row read whole, as the samples' rows of more than 60 columns are.
    void rowCells(std::vector<Cell>& cells) const;
    std::string columnText(int index) const;
    // The text without a copy: valid until the next step, reset or read of the same column.
    std::string_view columnTextView(int index) const;
    std::wstring columnWideText(int index) const;
    Blob columnBlob(int index) const;
    Value columnValue(int index) const;

    ColumnType columnType(std::string_view name) const;
    bool isNull(std::string_view name) const;
    std::int64_t columnInt64(std::string_view name) const;
    double columnDouble(std::string_view name) const;
    std::string columnText(std::string_view name) const;
    std::wstring columnWideText(std::string_view name) const;
    Blob columnBlob(std::string_view name) const;
    Value columnValue(std::string_view name) const;

private:
    friend class Connection;
    enum class Tail { Refuse, Allow };

    // With Tail::Allow, text after the first statement is left for tail(); empty() tells that the
    // text held no statement at all (only blanks or comments).
    Statement(Connection& connection, std::string_view sql, Tail tail);
    bool empty() const noexcept { return m_stmt == nullptr; }
    std::string_view tail() const noexcept { return m_tail; }

    void finalize() noexcept;
    [[noreturn]] void fail(int code, const std::string& message) const;
    void check(int rc, const char* what) const;
    // Inline: it runs for every cell read.
    void checkColumn(int index) const {
        if (!m_hasRow || index < 0 || index >= m_rowColumns)
            noSuchCell(index);
    }
    [[noreturn]] void noSuchCell(int index) const;
    Cell readCell(int index) const;
    void expectType(int index, ColumnType wanted, const char* what) const;
    [[noreturn]] void mismatch(int index, ColumnType actual, const char* what) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::string_view m_tail;
    bool m_hasRow = false;
    int m_rowColumns = 0; // columns of the current row
};

} // namespace platform::database
