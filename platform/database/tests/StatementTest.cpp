/*
 * Checks Statement, the wrapper over a prepared SQLite statement, against a real database file:
 * binding by index and by name, stepping, typed and untyped reads, and the errors for misuse.
 * Parameters count from 1 and columns from 0, as in SQLite. The tests follow one cycle: prepare,
 * bind, step while rows come, then reset before binding or running again. Where SQLite alone would
 * convert a value or ignore a mistake, they expect a DatabaseError with a certain code.
 */
#include "platform/database/Statement.h"

#include "ScratchDirectory.h"
#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using namespace platform::database;
using namespace std::string_literals;

namespace {

// The connection is declared after the directory, so it is built in an existing folder and closed
// before that folder is removed.
class StatementTest : public ::testing::Test {
protected:
    StatementTest() : m_connection(m_directory / "test.db", Connection::OpenMode::ReadWriteCreate) {
        // The column has no declared type, so SQLite stores a value with the type it was bound
        // with; a REAL column, for example, would turn the integer 0 into 0.0.
        m_connection.execute("CREATE TABLE T (v);");
    }

    // Stores the value through a bound parameter and reads it back as a Value.
    Value roundTrip(const Value& value, bool byName) {
        // Leaves the table with exactly one row after the insert, so the single step below cannot
        // read a value from an earlier call.
        m_connection.execute("DELETE FROM T;");
        Statement insert(m_connection,
                         byName ? "INSERT INTO T (v) VALUES (:v)" : "INSERT INTO T (v) VALUES (?)");
        if (byName)
            insert.bind(":v", value);
        else
            insert.bind(1, value);
        EXPECT_FALSE(insert.step());
        Statement select(m_connection, "SELECT v FROM T");
        EXPECT_TRUE(select.step());
        // The value has to be read before the next step, which ends the row.
        Value read = select.columnValue("v");
        EXPECT_FALSE(select.step());
        return read;
    }

    ScratchDirectory m_directory;
    Connection m_connection;
};

} // namespace

TEST_F(StatementTest, EveryTypeRoundTripsByIndexAndByName) {
    // Pasted into the SQL text this would end the literal and drop the table. As a bound value it
    // is plain data, and T has to be there for the cases after it.
    const std::string quoted = "O'Brien said \"stop\"; DROP TABLE T; --";
    // Wide text is stored as UTF-8 and comes back as narrow text, which is why stored and expected
    // differ there: U+1F9EA becomes the four bytes F0 9F A7 AA. The s suffix keeps "a\0b" at three
    // characters, where a plain literal would end at the zero. Empty text and an empty blob must
    // stay distinct from null.
    const struct {
        const char* label;
        Value stored;
        Value expected;
    } cases[] = {
        {"null", kNull, kNull},
        {"zero", std::int64_t{0}, std::int64_t{0}},
        {"int64 min", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {"double", -273.0, -273.0},
        {"tiny double", 1e-300, 1e-300},
        {"empty text is not null", ""s, ""s},
        {"quotes", quoted, quoted},
        {"cyrillic", "Вязкость при 40 °C"s, "Вязкость при 40 °C"s},
        {"embedded zero", "a\0b"s, "a\0b"s},
        {"wide cyrillic", L"Технолог О'Нил"s, "Технолог О'Нил"s},
        {"wide beyond the basic plane", L"\U0001F9EA tube"s, "\xF0\x9F\xA7\xAA tube"s},
        {"blob", Blob{0x00, 0xFF, 0x27, 0x22, 0x00}, Blob{0x00, 0xFF, 0x27, 0x22, 0x00}},
        {"empty blob is not null", Blob{}, Blob{}},
    };
    for (const auto& c : cases) {
        for (bool byName : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (byName ? " by name" : " by index"));
            EXPECT_EQ(roundTrip(c.stored, byName), c.expected);
        }
    }
}

TEST_F(StatementTest, TypedReadsGiveTheStoredValues) {
    // Five rows from one statement, one type in each; reading them by rowid gives them back in the
    // order of the parameters.
    Statement insert(m_connection, "INSERT INTO T (v) VALUES (?), (?), (?), (?), (?)");
    insert.bindInt64(1, -5);
    insert.bindDouble(2, 2.5);
    insert.bindText(3, L"Плотность \"ρ\"");
    insert.bindBlob(4, Blob{1, 2, 3});
    insert.bindNull(5);
    insert.step();

    Statement select(m_connection, "SELECT v AS \"Known Viscosity\" FROM T ORDER BY rowid");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt64("Known Viscosity"), -5);
    EXPECT_EQ(select.columnDouble(0), -5.0) << "integers widen to double";
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnDouble(0), 2.5);
    ASSERT_TRUE(select.step());
    // The same cell is read as wide and as narrow text: the row stays current between reads.
    EXPECT_EQ(select.columnWideText(0), L"Плотность \"ρ\"");
    EXPECT_EQ(select.columnText("Known Viscosity"), "Плотность \"ρ\"");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnBlob(0), (Blob{1, 2, 3}));
    ASSERT_TRUE(select.step());
    EXPECT_TRUE(select.isNull("Known Viscosity"));
    EXPECT_EQ(select.columnType(0), Statement::ColumnType::Null);
    EXPECT_FALSE(select.step());
}

TEST_F(StatementTest, TypedReadsRefuseOtherTypes) {
    // Columns 0 to 4 hold text, real, null, blob and integer, and the cases below refer to them by
    // these numbers. SQLite's own column functions would convert quietly, giving 0 for the integer
    // value of 'text'.
    Statement select(m_connection, "SELECT 'text', 1.5, NULL, x'00', 7");
    ASSERT_TRUE(select.step());
    const struct {
        const char* label;
        std::function<void()> read;
    } cases[] = {
        {"integer from text", [&] { select.columnInt64(0); }},
        {"integer from real", [&] { select.columnInt64(1); }},
        {"integer from null", [&] { select.columnInt64(2); }},
        {"double from text", [&] { select.columnDouble(0); }},
        {"text from null", [&] { select.columnText(2); }},
        {"text from integer", [&] { select.columnText(4); }},
        {"wide text from blob", [&] { select.columnWideText(3); }},
        {"blob from text", [&] { select.columnBlob(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.read();
            ADD_FAILURE() << "read succeeded";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_MISMATCH);
        }
    }
}

TEST_F(StatementTest, ACellGivesItsTypeAndTheValueOfThatType) {
    Statement select(m_connection, "SELECT 'text', 1.5, NULL, x'00', 7, '2.5', 'd\u00e9j\u00e0', -9007199254740993");
    ASSERT_TRUE(select.step());
    using Type = Statement::ColumnType;
    // A cell read does not refuse a type; the fields that do not apply stay 0 or empty. An integer
    // fills both number and integer, a real number alone, and the text '2.5' is not converted. The
    // last value is -(2^53 + 1), which a double cannot hold: number is rounded to
    // -9007199254740992 while integer stays exact.
    const struct {
        Type type;
        double number;
        std::int64_t integer;
        std::string_view text;
    } expected[] = {{Type::Text, 0, 0, "text"},
                    {Type::Real, 1.5, 0, ""},
                    {Type::Null, 0, 0, ""},
                    {Type::Blob, 0, 0, ""},
                    {Type::Integer, 7, 7, ""},
                    {Type::Text, 0, 0, "2.5"},
                    {Type::Text, 0, 0, "d\u00e9j\u00e0"},
                    {Type::Integer, -9007199254740993.0, -9007199254740993, ""}};
    const auto expectCell = [&](const Statement::Cell& cell, std::size_t column) {
        SCOPED_TRACE("column " + std::to_string(column));
        EXPECT_EQ(cell.type, expected[column].type);
        EXPECT_EQ(cell.number, expected[column].number);
        EXPECT_EQ(cell.integer, expected[column].integer);
        EXPECT_EQ(cell.text, expected[column].text);
    };
    for (int column = 0; column < int(std::size(expected)); ++column)
        expectCell(select.columnCell(column), std::size_t(column));
    // The index equals the number of columns, 8, one past the last.
    EXPECT_THROW(select.columnCell(int(std::size(expected))), DatabaseError);
    // The row read whole gives the same cells, into a vector of another size before.
    std::vector<Statement::Cell> cells(3);
    select.rowCells(cells);
    ASSERT_EQ(cells.size(), std::size(expected));
    for (std::size_t column = 0; column < cells.size(); ++column)
        expectCell(cells[column], column);
    // After a reset there is no current row, so reads fail until the next step, although the
    // statement had one before.
    select.reset();
    EXPECT_THROW(select.columnCell(0), DatabaseError);
    EXPECT_THROW(select.rowCells(cells), DatabaseError);
}

TEST_F(StatementTest, ColumnsAddedWhileAStatementIsPreparedAreReadable) {
    m_connection.execute("INSERT INTO T (v) VALUES (1);");
    Statement select(m_connection, "SELECT * FROM T");
    ASSERT_TRUE(select.step());
    // Column 1 does not exist yet, which makes the later success a sign that the column count is
    // taken anew and not kept from the first preparation.
    EXPECT_THROW(select.columnInt64(1), DatabaseError);
    select.reset();
    // The next step prepares the statement again, and the star now gives the new column too.
    m_connection.execute("ALTER TABLE T ADD COLUMN w DEFAULT 2;");
    ASSERT_TRUE(select.step());
    // The row was stored before the column existed, so it gives the column's default, 2.
    EXPECT_EQ(select.columnInt64(1), 2);
}

TEST_F(StatementTest, ColumnsAreFoundByExactName) {
    Statement select(m_connection, "SELECT 1 AS \"Tray Position\", 2 AS Cup");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnCount(), 2);
    EXPECT_EQ(select.columnName(0), "Tray Position");
    EXPECT_EQ(select.findColumn("Cup"), 1);
    // An older table lacks later columns: the reader asks and skips instead of failing.
    EXPECT_EQ(select.findColumn("Spare String 1"), std::nullopt);
    // Unlike names in SQL text, which match in any letter case, a lookup among the result's
    // columns is exact.
    EXPECT_EQ(select.findColumn("cup"), std::nullopt);
    // Asking with findColumn gives nullopt for an unknown name, while reading by that name throws.
    EXPECT_THROW(select.columnInt64("Spare String 1"), DatabaseError);
    EXPECT_THROW(select.columnInt64(2), DatabaseError);
}

TEST_F(StatementTest, ReadingWithoutACurrentRowIsRefused) {
    Statement select(m_connection, "SELECT v FROM T");
    // The first read comes before any step, the second after a step that found no row in the empty
    // table; neither has a row to read.
    EXPECT_THROW(select.columnValue(0), DatabaseError);
    EXPECT_FALSE(select.step());
    EXPECT_THROW(select.columnValue(0), DatabaseError);
}

TEST_F(StatementTest, ReadOnlyTellsQueriesFromChanges) {
    const struct {
        const char* sql;
        bool readOnly;
    } cases[] = {
        {"SELECT * FROM T WHERE v = ?", true},
        {"DELETE FROM T", false},
        {"INSERT INTO T (v) VALUES (1)", false},
        {"UPDATE T SET v = 2", false},
        {"DROP TABLE T", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The statements are prepared and never stepped, so T is not changed or dropped, and the
        // open parameter of the first case needs no value.
        EXPECT_EQ(Statement(m_connection, c.sql).isReadOnly(), c.readOnly);
    }
}

TEST_F(StatementTest, RefusesTextWithMoreThanOneStatementOrNone) {
    // SQLite prepares the first statement of a text and leaves the rest unread, and for an empty
    // or comment-only text it reports success without a statement, so Statement has to detect
    // these cases itself.
    for (const char* sql : {"SELECT 1; DELETE FROM T", "", "  -- nothing\n"}) {
        SCOPED_TRACE(sql);
        try {
            Statement statement(m_connection, sql);
            ADD_FAILURE() << "prepared";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_MISUSE);
        }
    }
    m_connection.execute("INSERT INTO T VALUES (1);");
    // White space and comments after the semicolon are not a second statement and are accepted.
    EXPECT_NO_THROW(Statement(m_connection, "SELECT v FROM T;  -- trailing comment\n"));
    Statement count(m_connection, "SELECT count(*) FROM T");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt64(0), 1) << "nothing after the first statement ran";
}

TEST_F(StatementTest, ErrorsCarryCodeMessageAndStatementText) {
    try {
        Statement statement(m_connection, "SELEKT v FROM T");
        ADD_FAILURE() << "prepared";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_ERROR);
        EXPECT_NE(error.message().find("syntax error"), std::string::npos) << error.message();
        EXPECT_EQ(error.sql(), "SELEKT v FROM T");
        // what() has to include the statement's text, while message() is checked for SQLite's own
        // words.
        EXPECT_NE(std::string(error.what()).find("SELEKT v FROM T"), std::string::npos);
    }
}

TEST_F(StatementTest, BoundQueryCarriesItsValues) {
    m_connection.execute("CREATE TABLE Users (Name, Level);");
    Statement insert(m_connection,
                     BoundQuery{"INSERT INTO Users VALUES (?, ?)", {L"Д'Артаньян"s, std::int64_t{50}}});
    insert.step();

    // The name was bound as wide text and is looked up as narrow text; they match because both
    // reach SQLite as the same characters.
    Statement select(m_connection, BoundQuery{"SELECT Level FROM Users WHERE Name = ?", {"Д'Артаньян"s}});
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt64(0), 50);

    // The number of values must equal the number of parameters, here 1 against 2 and then 1
    // against 0. SQLite alone would treat the unbound parameter as null.
    EXPECT_THROW(Statement(m_connection, BoundQuery{"SELECT ?, ?", {std::int64_t{1}}}), DatabaseError);
    EXPECT_THROW(Statement(m_connection, BoundQuery{"SELECT 1", {std::int64_t{1}}}), DatabaseError);
}

TEST_F(StatementTest, UnknownParametersAreRefused) {
    Statement insert(m_connection, "INSERT INTO T (v) VALUES (:v)");
    EXPECT_EQ(insert.parameterCount(), 1);
    EXPECT_EQ(insert.parameterIndex(":v"), 1);
    // In turn: an unknown name, the name without its colon, an index above the count of 1, and
    // index 0, below the first. The unary + turns each lambda into a plain function pointer, since
    // a braced list needs one common type.
    for (auto bind : {+[](Statement& s) { s.bindInt64(":w", 1); }, +[](Statement& s) { s.bindInt64("v", 1); },
                      +[](Statement& s) { s.bindInt64(2, 1); }, +[](Statement& s) { s.bindInt64(0, 1); }}) {
        try {
            bind(insert);
            ADD_FAILURE() << "bound";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_RANGE);
        }
    }
}

TEST_F(StatementTest, ResetRunsAgainWithNewValues) {
    Statement insert(m_connection, "INSERT INTO T (v) VALUES (?)");
    for (std::int64_t i = 1; i <= 3; ++i) {
        // On the first pass the statement has not run yet, and a reset is allowed then too.
        insert.reset();
        insert.bindInt64(1, i);
        EXPECT_FALSE(insert.step());
    }
    insert.reset();
    // A reset keeps the bound values, so without this call the fourth row would be another 3.
    // Cleared parameters are null.
    insert.clearBindings();
    insert.step();

    Statement select(m_connection, "SELECT v FROM T ORDER BY rowid");
    std::vector<Value> values;
    while (select.step())
        values.push_back(select.columnValue(0));
    EXPECT_EQ(values, (std::vector<Value>{std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, kNull}));
}

TEST_F(StatementTest, StatementOutlivingItsConnectionStaysUsable) {
    auto connection = std::make_unique<Connection>(m_directory / "test.db");
    Statement select(*connection, "SELECT 42");
    // Destroys the Connection while the prepared statement still exists. The step and read below
    // have to work, so the underlying database handle must last as long as a statement needs it.
    connection.reset();
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt64(0), 42);
}
