#pragma once

// A scratch folder with a working samples.mdb of the built-in schema, and helpers that add and count
// the rows the manager moves.

#include "dbmanager/DatabaseCommands.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dbtest {

namespace db = platform::database;

// What a command reported, for the tests to look at.
struct RecordingReporter : DBMANAGER::CommandReporter {
    std::vector<unsigned> messages;
    std::vector<std::wstring> failures;
    std::vector<std::wstring> informations;
    void status(unsigned) override {}
    void message(unsigned id) override { messages.push_back(id); }
    void failure(const std::wstring& text) override { failures.push_back(text); }
    void information(const std::wstring& text) override { informations.push_back(text); }
};

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dbmanager.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void execute(const std::filesystem::path& file, const std::string& sql) {
    db::Connection connection(file);
    connection.execute(sql);
}

inline void addSample(const std::filesystem::path& file, const std::string& guid, const std::string& timestamp,
                      double knownViscosity = 0, const std::string& companion = {}) {
    db::Connection connection(file);
    db::Statement insert(connection, "INSERT INTO Samples (s_GUID, Description, Timestamp, \"Known Viscosity\","
                                     " \"Spare String 2\", \"Average Viscosity\") VALUES (?, 'OIL', ?, ?, ?, 46.2)");
    insert.bindText(1, guid);
    insert.bindText(2, timestamp);
    insert.bindDouble(3, knownViscosity);
    insert.bindText(4, companion);
    insert.step();
}

inline void addError(const std::filesystem::path& file, const std::string& reason, const std::string& timestamp) {
    db::Connection connection(file);
    db::Statement insert(connection, "INSERT INTO Errors (Timestamp, Reason, Level, Tray) VALUES (?, ?, 2, 1)");
    insert.bindText(1, timestamp);
    insert.bindText(2, reason);
    insert.step();
}

inline std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "Samples" or "Errors": the rows' identities (s_GUID, or the reason of an error) in order.
inline std::string rowsOf(const std::filesystem::path& file, const std::string& table) {
    db::Connection connection(file);
    db::Statement query(connection, table == "Samples" ? "SELECT s_GUID FROM Samples ORDER BY s_GUID"
                                                       : "SELECT Reason FROM Errors ORDER BY Reason");
    std::string rows;
    while (query.step())
        rows += (rows.empty() ? "" : " ") + query.columnText(0);
    return rows;
}

// Another process that holds the database as the main program does while it runs (the flock on
// "<database>.lock"), until release() or its end.
class HoldingProcess {
public:
    explicit HoldingProcess(const std::filesystem::path& database) {
        const std::string lockFile = database.string() + ".lock"; // no allocation in the child
        int ready[2] = {-1, -1};
        int done[2] = {-1, -1};
        if (::pipe(ready) != 0 || ::pipe(done) != 0)
            throw std::runtime_error("pipe failed");
        m_process = ::fork();
        if (m_process == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &held, 1) == 1)
                while (::read(done[0], &held, 1) > 0) { // holds until the test closes its end
                }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        m_release = done[1];
        char held = 0;
        const bool taken = m_process > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
        if (!taken) {
            release();
            throw std::runtime_error("the other process could not take the hold");
        }
    }
    ~HoldingProcess() { release(); }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    pid_t process() const { return m_process; }
    // Lets go of the hold and waits for the process's end.
    void release() {
        if (m_release < 0)
            return;
        ::close(m_release);
        m_release = -1;
        if (m_process > 0)
            ::waitpid(m_process, nullptr, 0);
    }

private:
    pid_t m_process = -1;
    int m_release = -1;
};

// The name of this program's executable file: that of a process it forks.
inline std::string thisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

// The name of the user this test runs as, or the number where the system knows no name for it.
inline std::string myUserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? entry->pw_name : std::to_string(::geteuid());
}

inline mode_t modeOf(const std::filesystem::path& file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return status.st_mode & 07777;
}

} // namespace dbtest
