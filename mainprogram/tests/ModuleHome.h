#pragma once

// Data folders for tests of the built program, and the instrument modules they register. Each sets
// ORVANTA_HOME for this process (the program started inherits it). What the program stored.

#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/system/Registry.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace programrun {

// The first column of each row the query gives, from the database a program left.
inline std::vector<std::wstring> storedTexts(const std::filesystem::path& database, const char* sql) {
    platform::database::Connection connection(database);
    platform::database::Statement select(connection, sql);
    std::vector<std::wstring> texts;
    while (select.step())
        texts.push_back(select.columnWideText(0));
    return texts;
}

// Where the data folder registers the instrument modules the program loads, a key each.
inline constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments";

// A data folder with its database and one test instrument module as the only module registered;
// empty when the folder or its settings could not be made.
inline std::filesystem::path makeModuleHome(const std::string& module, const std::string& prefix) {
    namespace reg = platform::registry;
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    const std::filesystem::path home = pattern;
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    reg::resetForTests();
    const std::wstring product = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    const std::filesystem::path database = home / "database";
    std::filesystem::create_directories(database);
    const std::wstring name(module.begin(), module.end());
    if (reg::writeString(reg::kLocalMachine, product, L"Archive Directory", database.wstring() + L"/") != 0 ||
        reg::writeString(reg::kLocalMachine, std::wstring(kInstrumentsKey) + L"\\" + name, L"Path", name) != 0)
        return {};
    platform::database::createDatabase(database / "samples.mdb");
    reg::resetForTests();
    return home;
}

// Leaves of the instrument modules the data folder home registers only those named (keys under
// Instruments): a test that drives one family keeps the other families' simulated groups from being
// searched for and polled beside it. Sets ORVANTA_HOME for this process. False when the registry could
// not be read or changed.
inline bool keepOnlyModules(const std::filesystem::path& home, const std::vector<std::wstring>& kept) {
    namespace reg = platform::registry;
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    reg::resetForTests();
    reg::UniqueKey key;
    if (reg::openKey(reg::kLocalMachine, kInstrumentsKey, reg::kKeyAllAccess, key.out()) != reg::kSuccess)
        return false;
    std::vector<std::wstring> others;
    std::wstring name;
    for (std::uint32_t i = 0; reg::enumKey(key.get(), i, &name) == reg::kSuccess; ++i)
        if (std::find(kept.begin(), kept.end(), name) == kept.end())
            others.push_back(name);
    for (const std::wstring& other : others)
        if (reg::deleteTree(key.get(), other) != reg::kSuccess)
            return false;
    key.reset();
    reg::resetForTests();
    return true;
}

} // namespace programrun
