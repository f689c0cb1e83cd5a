/*
 * Gives a test its own sample database on disk and the few row operations it needs. The
 * constructor makes a unique folder and creates the database in it; the destructor removes the
 * folder with its contents. addRow returns the GUID by which column and paired find the row again.
 * Each row operation opens its own connection for the length of the call, so the object itself
 * holds none in between.
 */
#pragma once

// A samples.mdb of the built-in schema in a scratch folder, with a helper that adds the rows the
// matcher reads (the other columns keep their defaults).

#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vitest {

class TestDatabase {
public:
    TestDatabase() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vicompare.XXXXXX").string();
        // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        m_file = m_folder / "samples.mdb";
        platform::database::createDatabase(m_file);
    }
    ~TestDatabase() {
        // With an error code remove_all reports a failed removal instead of throwing, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // A new, unpaired ordinary run with a result; returns its GUID.
    std::string addRow(const std::string& tray, const std::string& description, const std::string& timestamp,
                       int valid = 1) {
        const std::string guid = nextGuid();
        platform::database::Connection connection(m_file);
        platform::database::Statement insert(
            connection,
            "INSERT INTO Samples (s_GUID, \"VI Low GUID\", Tray, Description, Timestamp, Valid, \"Known Viscosity\","
            " \"Average Viscosity\", \"VI Match Time\", Technician) VALUES (?, ?, ?, ?, ?, ?, 0, 46.2,"
            " '1938-01-01 00:00:00', 'anna')");
        insert.bindText(1, guid);
        insert.bindText(2, guid);
        insert.bindText(3, tray);
        insert.bindText(4, description);
        insert.bindText(5, timestamp);
        insert.bindInt64(6, valid);
        insert.step();
        return guid;
    }

    // The row's text column, empty for NULL.
    std::string column(const std::string& guid, const std::string& name) {
        platform::database::Connection connection(m_file);
        // A column name cannot be bound as a parameter, so it goes into the statement as a quoted
        // identifier.
        platform::database::Statement query(connection, "SELECT \"" + name + "\" FROM Samples WHERE s_GUID = ?");
        query.bindText(1, guid);
        if (!query.step() || query.isNull(0))
            return {};
        return query.columnText(0);
    }

    // The literal has to stay the same as the match time addRow writes.
    bool paired(const std::string& guid) { return column(guid, "VI Match Time") != "1938-01-01 00:00:00"; }

private:
    std::string nextGuid() {
        char text[40];
        // The 38 characters and the terminator fit into text; the first GUID ends in 000000000001.
        std::snprintf(text, sizeof text, "{00000000-0000-4000-8000-%012d}", ++m_guids);
        return text;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    int m_guids = 0;
};

} // namespace vitest
