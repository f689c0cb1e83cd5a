#pragma once

// Two ways a test makes a real samples.mdb fail to be read, as a lab meets it: another program's
// connection that keeps the file to itself in a write transaction (every other connection waits its
// busy time-out and fails), and reads that fail with an I/O error through a seam under every SQLite
// file the process opens. Header only: the test program links SQLite itself.

#include "platform/database/Connection.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>

namespace dbtest {

namespace seam {

inline std::atomic<bool> readsFail{false};
inline sqlite3_vfs* systemVfs = nullptr;

// The seam's file, with the system's file right behind it.
struct SeamFile {
    sqlite3_file base;
};

inline sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<SeamFile*>(file) + 1);
}

template <auto Method, class... Args> int forward(sqlite3_file* file, Args... args) {
    sqlite3_file* inner = real(file);
    return (inner->pMethods->*Method)(inner, args...);
}

inline int failingRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    if (readsFail)
        return SQLITE_IOERR_READ;
    return forward<&sqlite3_io_methods::xRead>(file, buffer, amount, offset);
}

// A page mapped into memory would be read without a read call.
inline int failingFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
    if (readsFail) {
        *page = nullptr;
        return SQLITE_OK;
    }
    return forward<&sqlite3_io_methods::xFetch>(file, offset, amount, page);
}

inline void barrier(sqlite3_file* file) {
    sqlite3_file* inner = real(file);
    inner->pMethods->xShmBarrier(inner);
}

inline const sqlite3_io_methods methods = {
    3,
    forward<&sqlite3_io_methods::xClose>,
    failingRead,
    forward<&sqlite3_io_methods::xWrite, const void*, int, sqlite3_int64>,
    forward<&sqlite3_io_methods::xTruncate, sqlite3_int64>,
    forward<&sqlite3_io_methods::xSync, int>,
    forward<&sqlite3_io_methods::xFileSize, sqlite3_int64*>,
    forward<&sqlite3_io_methods::xLock, int>,
    forward<&sqlite3_io_methods::xUnlock, int>,
    forward<&sqlite3_io_methods::xCheckReservedLock, int*>,
    forward<&sqlite3_io_methods::xFileControl, int, void*>,
    forward<&sqlite3_io_methods::xSectorSize>,
    forward<&sqlite3_io_methods::xDeviceCharacteristics>,
    forward<&sqlite3_io_methods::xShmMap, int, int, int, void volatile**>,
    forward<&sqlite3_io_methods::xShmLock, int, int, int>,
    barrier,
    forward<&sqlite3_io_methods::xShmUnmap, int>,
    failingFetch,
    forward<&sqlite3_io_methods::xUnfetch, sqlite3_int64, void*>,
};

inline int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_file* inner = real(file);
    inner->pMethods = nullptr;
    const int rc = systemVfs->xOpen(systemVfs, name, inner, flags, outFlags);
    file->pMethods = inner->pMethods ? &methods : nullptr;
    return rc;
}

} // namespace seam

// Makes the seam the process's default file layer; called before the connections that are to meet
// FailingReads open their files.
inline void InstallReadSeam() {
    static sqlite3_vfs vfs = [] {
        seam::systemVfs = sqlite3_vfs_find(nullptr);
        sqlite3_vfs made = *seam::systemVfs;
        made.zName = "io-seam";
        made.szOsFile = int(sizeof(seam::SeamFile)) + seam::systemVfs->szOsFile;
        made.xOpen = seam::openFile;
        return made;
    }();
    static const bool installed = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    ASSERT_TRUE(installed);
}

// Reads of every file opened through the seam fail with an I/O error while it lives.
class FailingReads {
public:
    FailingReads() { seam::readsFail = true; }
    ~FailingReads() { seam::readsFail = false; }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
};

// Another program's connection that keeps the file to itself in a write transaction while it lives.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& file)
        : m_connection(file, platform::database::Connection::OpenMode::ReadWriteAlone) {
        m_connection.execute("BEGIN IMMEDIATE; UPDATE State SET Type = Type;");
    }
    ~HeldFile() { m_connection.execute("ROLLBACK;"); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    platform::database::Connection m_connection;
};

} // namespace dbtest
