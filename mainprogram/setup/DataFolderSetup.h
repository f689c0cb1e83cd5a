#pragma once

// Prepares the data folder ($ORVANTA_HOME) for a first start of the program: the registry's product
// key with its version and the empty lists of instrument modules and
// analysis packages, and the two switches that make the instrument modules keep their results in
// samples.mdb; the simulated instruments, ready to run (prepareSimulatedInstruments); the database samples.mdb from the schema, with a first user of the manager's level,
// whose password is kept only as its hash; the service folder. What exists already is left as it
// is: an existing database is never touched. The service account's password is set apart
// (setServiceCredential), also as a hash only.

#include <filesystem>
#include <stdexcept>
#include <string>

class DataFolderSetup {
public:
    static constexpr int kManagerLevel = 50;
    static constexpr wchar_t kProductKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    static constexpr wchar_t kDirectoryValue[] = L"Archive Directory";
    static constexpr wchar_t kDatabaseFileName[] = L"samples.mdb";
    // Archives are on: "UseDatabase" (DWORD) under the maker's key, "Interim_DB" (DWORD) under the
    // product key, both 1, so that the kinematic archives store through the core into samples.mdb.
    static constexpr wchar_t kMakerKey[] = L"SOFTWARE\\HalvexInstrument";
    static constexpr wchar_t kUseDatabaseValue[] = L"UseDatabase";
    static constexpr wchar_t kInterimDatabaseValue[] = L"Interim_DB";

    // Thrown for what the set-up cannot do: the message says what.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The database directory as the program reads it: the registry's "Archive Directory" when it
    // holds one (a relative one taken from the data folder), else the data folder's own below its
    // common folder, ending with '/'. The set-up stores none, so that a moved, restored or copied
    // data folder uses its own database.
    static std::wstring databaseDirectory();
    static std::filesystem::path databaseFile();
    // Whether the registry and the database are there.
    static bool isSetUp();
    // Writes the registry keys that are missing, and prepares the simulated instruments; the
    // registry's files are written once, at the end. Throws Failure.
    static void prepareRegistry();
    // The stores of the simulated TLX62 of the module's "Addresses" that have none yet, as a
    // laboratory receives the instruments: both baths at 40.00 °C with the temperature calibrated
    // there, and each bath's tube with a real tube's constants and its sensors trained at that
    // temperature, so that the first user can run a tray at once. The module's settings hold the
    // simulated tests' times that give such a tube plausible flow times. Throws Failure.
    static void prepareSimulatedInstruments();
    // Creates the database with its first user (name and password trimmed and not empty) and the
    // service folder. Throws Failure, also when the database exists already.
    static void createDatabase(const std::wstring& userName, const std::wstring& password);
    // Stores the hash of the service account's password (trimmed, not empty) as the machine value
    // "Service Credential", replacing an earlier one. Throws Failure.
    static void setServiceCredential(const std::wstring& password);
};
