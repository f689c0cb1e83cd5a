#pragma once

// Prepares the data folder ($ORVANTA_HOME) for a first start of the program: the registry's product
// key with its version, the database directory and the empty lists of instrument modules and
// analysis packages; the database samples.mdb from the schema, with a first user of the manager's
// level, whose password is kept only as its hash; the service folder. What exists already is left
// as it is: an existing database is never touched.

#include <filesystem>
#include <stdexcept>
#include <string>

class DataFolderSetup {
public:
    static constexpr int kManagerLevel = 50;
    static constexpr wchar_t kProductKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    static constexpr wchar_t kDirectoryValue[] = L"Archive Directory";
    static constexpr wchar_t kDatabaseFileName[] = L"samples.mdb";

    // Thrown for what the set-up cannot do: the message says what.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The database directory: the registry's when it holds one, else the one the set-up chooses
    // (below the common application data folder), ending with '/'.
    static std::wstring databaseDirectory();
    static std::filesystem::path databaseFile();
    // Whether the registry and the database are there.
    static bool isSetUp();
    // Writes the registry keys that are missing. Throws Failure.
    static void prepareRegistry();
    // Creates the database with its first user (name and password trimmed and not empty) and the
    // service folder. Throws Failure, also when the database exists already.
    static void createDatabase(const std::wstring& userName, const std::wstring& password);
};
