/*
 * Fills a data folder in separate steps: registry keys with their defaults, the simulated
 * instruments' stores, the service credential, and a database with its first user. prepareRegistry
 * leaves readable values alone, so it can run again over an existing installation, and it calls
 * prepareSimulatedInstruments itself. createDatabase, in contrast, refuses to touch a database
 * that is already there. isSetUp looks for traces of both halves, the product key and the database
 * file. Steps that cannot finish report it by throwing Failure with a text that names the object
 * concerned.
 */
#include "mainprogram/setup/DataFolderSetup.h"

#include "appcore/database/CArchiveManager.h"
#include "appcore/security/CSecurityManager.h"
#include "appcore/security/PasswordHash.h"
#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "platform/system/Clock.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "tlx60/emulator/DeliveredState.h"
#include "tlx60/emulator/ModelKey.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <system_error>

namespace reg = platform::registry;
namespace db = platform::database;

namespace {

constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments";
// The instrument modules every installation loads; each is a subkey named after its library.
constexpr const wchar_t* kBuiltInModules[] = {L"vicompare"};
// The TLX60 series' module and its TLX62 settings: two simulated instruments until a site sets "Simulate"
// to 0 for its networked ones.
constexpr wchar_t kTLX62Key[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\TLX60GUI\\TLX62";
// The TLX-41 module, with simulated instruments until a site sets "Simulate" to 0.
constexpr wchar_t kLX41Key[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41";
// The TLX-40 module, with two simulated TLX-40s until a site sets "Simulate" to 0.
constexpr wchar_t kLX40Key[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX40";
// The TLX-42 module, with two simulated TLX-42s until a site sets "Simulate" to 0.
constexpr wchar_t kLX42Key[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX42";
// The MiniLX module, with a simulated instrument until a site sets "Simulate" to 0.
constexpr wchar_t kMiniLXKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";
constexpr wchar_t kAnalysisPackagesKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Analysis Packages";
// The analysis plug-ins every installation offers: package, analysis type and the type's library.
struct AnalysisPlugin {
    const wchar_t* package;
    const wchar_t* type;
    const wchar_t* library;
};
// Package and type become the last two levels of the registry path and the library its DLL value:
// the "Error Log" row gives Analysis Packages\Reports\Error Log with DLL set to erranalysis.dll.
constexpr AnalysisPlugin kAnalysisPlugins[] = {
    {L"Data Export", L"VI Export", L"viexport.dll"},
    {L"Data Export", L"Polymer Export", L"polyexport.dll"},
    {L"Data Export", L"Sample Export", L"stdexport.dll"},
    {L"Data Export", L"Error Export", L"errexport.dll"},
    {L"Reports", L"Intrinsic Viscosity", L"ivanalysis.dll"},
    {L"Reports", L"TLX Analysis", L"tlxanalysis.dll"},
    {L"Reports", L"Error Log", L"erranalysis.dll"},
    {L"Reports", L"VI Report", L"vianalysis.dll"},
    {L"Reports", L"Polymer Analysis", L"polyanalysis.dll"},
};
constexpr wchar_t kVersionValue[] = L"Version";

constexpr wchar_t kServiceFolder[] = L"Service";
std::string narrow(const std::wstring& text) {
    return QString::fromStdWString(text).toStdString();
}

// Removes white space at both ends only, so spaces inside a name stay. A text of nothing but
// blanks becomes empty and is then refused by the callers' empty checks.
std::wstring trimmed(const std::wstring& text) {
    return QString::fromStdWString(text).trimmed().toStdWString();
}

// Only makes sure that the key exists. The handle is closed at once because the functions that
// read and write values take the key's path instead.
void createKey(std::wstring_view path) {
    reg::Key key = nullptr;
    const reg::Error error = reg::createKey(reg::kLocalMachine, path, reg::kKeyAllAccess, &key);
    if (error != reg::kSuccess)
        throw DataFolderSetup::Failure("cannot create the registry key " + narrow(std::wstring(path)) +
                                       " (error " + std::to_string(error) + ")");
    reg::closeKey(key);
}

// A value that can be read is kept whatever it holds, even an empty text, so a site's own setting
// survives another run. Any read error, not just an absent value, leads to the write.
void writeStringIfMissing(std::wstring_view key, std::wstring_view name, const std::wstring& value) {
    std::wstring existing;
    if (reg::readString(reg::kLocalMachine, key, name, &existing) == reg::kSuccess)
        return;
    const reg::Error error = reg::writeString(reg::kLocalMachine, key, name, value);
    if (error != reg::kSuccess)
        throw DataFolderSetup::Failure("cannot write the registry value " + narrow(std::wstring(name)) +
                                       " (error " + std::to_string(error) + ")");
}

// The same rule for numbers: the result code decides, not the number, so a site's "Simulate" of 0
// counts as present and is not put back to 1.
void writeDwordIfMissing(std::wstring_view key, std::wstring_view name, std::uint32_t value) {
    std::uint32_t existing = 0;
    if (reg::readDword(reg::kLocalMachine, key, name, &existing) == reg::kSuccess)
        return;
    const reg::Error error = reg::writeDword(reg::kLocalMachine, key, name, value);
    if (error != reg::kSuccess)
        throw DataFolderSetup::Failure("cannot write the registry value " + narrow(std::wstring(name)) +
                                       " (error " + std::to_string(error) + ")");
}

} // namespace

std::wstring DataFolderSetup::databaseDirectory() {
    return CArchiveManager::readArchiveDirectory();
}

std::filesystem::path DataFolderSetup::databaseFile() {
    // The two texts are joined as they are, without the path operator, so no separator is added
    // between the directory and the file name.
    return std::filesystem::path(databaseDirectory() + kDatabaseFileName);
}

bool DataFolderSetup::isSetUp() {
    // Looking makes nothing: the registry and the database's path would make a missing data folder.
    std::error_code error;
    try {
        // With an error code is_directory answers false for a folder it cannot examine instead of
        // throwing, which leaves the catch below to failures in finding the place itself.
        if (!std::filesystem::is_directory(platform::paths::dataFolderPlace() / "registry", error))
            return false;
    } catch (const std::exception&) {
        return false; // no home folder: no data folder either
    }
    reg::Key key = nullptr;
    if (reg::openKey(reg::kLocalMachine, kProductKey, reg::kKeyRead, &key) != reg::kSuccess)
        return false;
    reg::closeKey(key);
    // The key alone is not enough: a setup that stopped after prepareRegistry and before
    // createDatabase still counts as not set up.
    return std::filesystem::is_regular_file(databaseFile(), error);
}

void DataFolderSetup::prepareRegistry() {
    // Some six hundred values, mostly the simulated instruments' stores: the registry's files are
    // written once, at the end, rather than once per value.
    reg::Batch batch;
    createKey(kProductKey);
    createKey(kInstrumentsKey);
    for (const wchar_t* module : kBuiltInModules)
        createKey(std::wstring(kInstrumentsKey) + L"\\" + module);
    createKey(kAnalysisPackagesKey);
    for (const AnalysisPlugin& plugin : kAnalysisPlugins) {
        const std::wstring type = std::wstring(kAnalysisPackagesKey) + L"\\" + plugin.package + L"\\" + plugin.type;
        createKey(type);
        writeStringIfMissing(type, L"DLL", plugin.library);
    }
    writeStringIfMissing(kProductKey, kVersionValue, platform::clock::buildVersion());
    createKey(kMakerKey);
    writeDwordIfMissing(kMakerKey, kUseDatabaseValue, 1);
    writeDwordIfMissing(kProductKey, kInterimDatabaseValue, 1);
    createKey(kTLX62Key);
    writeDwordIfMissing(kTLX62Key, L"Simulate", 1);
    // Each character is one address, so "01" means two instruments, 0 and 1, not a single
    // instrument numbered 01.
    writeStringIfMissing(kTLX62Key, L"Addresses", L"01");
    writeStringIfMissing(kTLX62Key, L"Simulated Drop Times", E_TLX62::DeliveredState::kDropTimes);
    writeStringIfMissing(kTLX62Key, L"Simulated Pull Times", E_TLX62::DeliveredState::kPullTimes);
    // Reads "Addresses" back, so it must come after the default is written above; in a new folder
    // it would otherwise find no value and prepare nothing.
    prepareSimulatedInstruments();
    createKey(kLX41Key);
    writeDwordIfMissing(kLX41Key, L"Simulate", 1);
    createKey(kLX40Key);
    writeDwordIfMissing(kLX40Key, L"Simulate", 1);
    createKey(kLX42Key);
    writeDwordIfMissing(kLX42Key, L"Simulate", 1);
    createKey(kMiniLXKey);
    writeDwordIfMissing(kMiniLXKey, L"Simulate", 1);
    // The deferred write can fail although every call above succeeded, so its result needs a check
    // of its own.
    if (const reg::Error error = batch.commit(); error != reg::kSuccess)
        throw Failure("cannot store the registry (error " + std::to_string(error) + ")");
}

// Prepares a store for each address in the TLX62 settings that has none yet. Without a readable
// address list there is nothing to do, and that is not treated as a failure.
void DataFolderSetup::prepareSimulatedInstruments() {
    std::wstring addresses;
    if (reg::readString(reg::kLocalMachine, kTLX62Key, L"Addresses", &addresses) != reg::kSuccess)
        return;
    for (wchar_t address : addresses) {
        // Addresses are single digits or capital letters up to F; other characters are skipped
        // without an error. "0,1A" therefore gives 0, 1 and A, while "1b" gives only 1.
        if (!(address >= L'0' && address <= L'9') && !(address >= L'A' && address <= L'F'))
            continue;
        // The narrowing to char loses nothing, since the test above lets only ASCII characters
        // through.
        const auto key = std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress(char(address)));
        // An instrument that has run already keeps what it has.
        reg::Key existing = nullptr;
        if (reg::openKey(reg::kLocalMachine, key->root + L"\\" + key->instance, reg::kKeyRead, &existing) ==
            reg::kSuccess) {
            reg::closeKey(existing);
            continue;
        }
        try {
            E_TLX62::DeliveredState::prepare(*key);
        } catch (const std::exception& failure) {
            // The first failure ends the loop, and as it passes through prepareRegistry the commit
            // there is not reached.
            throw Failure("cannot prepare the simulated instrument " + narrow(std::wstring(1, address)) + ": " +
                          failure.what());
        }
    }
}

// Only the hash of the trimmed password is stored, so blanks at its ends are not part of it.
// Unlike the defaults above, the value is written without looking for an existing one: a new
// password replaces the old.
void DataFolderSetup::setServiceCredential(const std::wstring& password) {
    const std::wstring secret = trimmed(password);
    if (secret.empty())
        throw Failure("the service password must not be empty");
    createKey(CSecurityManager::kServiceCredentialKey);
    const reg::Error error = reg::writeString(reg::kLocalMachine, CSecurityManager::kServiceCredentialKey,
                                              CSecurityManager::kServiceCredentialValue,
                                              APPCORE::PasswordHash::hash(secret));
    if (error != reg::kSuccess)
        throw Failure("cannot write the service credential (error " + std::to_string(error) + ")");
}

// Name and password are checked before the database's path is even asked for, so refused input
// leaves no folder or file behind.
void DataFolderSetup::createDatabase(const std::wstring& userName, const std::wstring& password) {
    const std::wstring name = trimmed(userName);
    const std::wstring secret = trimmed(password);
    if (name.empty())
        throw Failure("the first user needs a name");
    if (secret.empty())
        throw Failure("the first user needs a password");
    const std::filesystem::path file = databaseFile();
    std::error_code error;
    // This check also guards the clean-up at the end: the file removed there after a failure must
    // be one that this call made, not an existing database.
    if (std::filesystem::exists(file, error))
        throw Failure("a database exists already at " + file.string());
    // Makes missing parents too, so one call provides both the database's folder and the service
    // folder inside it. Folders that exist already are no error.
    std::filesystem::create_directories(file.parent_path() / kServiceFolder, error);
    if (error)
        throw Failure("cannot create the folder " + file.parent_path().string() + ": " + error.message());
    try {
        db::createDatabase(file);
        // Connection, transaction and statement are locals of the try block: they are destroyed in
        // reverse order before the handler below removes the file they use.
        db::Connection connection(file);
        db::Transaction transaction(connection);
        // Bound parameters, counted from 1, keep the name out of the SQL text, so an apostrophe in
        // it is stored like any other character.
        db::Statement insert(connection, "INSERT INTO Users (Name, Password, Level) VALUES (?, ?, ?)");
        insert.bindText(1, name);
        insert.bindText(2, APPCORE::PasswordHash::hash(secret));
        insert.bindInt64(3, kManagerLevel);
        insert.step();
        transaction.commit();
    } catch (const db::DatabaseError& failure) {
        // A half-made file left here would make the next attempt stop at the exists check. The
        // error code keeps a failed removal from throwing and hiding the database's own message.
        std::filesystem::remove(file, error);
        throw Failure(std::string("cannot create the database: ") + failure.what());
    }
}
