#pragma once

// Resources compiled into each library, module and program: the files of its resources/ folder,
// registered under the module's name ("hvxutilities", "hvxports", ...) when it loads.
// String tables are the files "strings.<lang>.txt"; other layers (dialogs, menus) read their own files.

#include "platform/system/Export.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::resources {

// A string table that cannot be read (bad syntax, duplicate id): a fault of that library's build.
class ORVANTA_EXPORT ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ModuleData;
using Module = const ModuleData*; // like a Windows module handle; null for none

// Called by the code that orvanta_resources() generates; executable marks the program's own module.
ORVANTA_EXPORT void registerFile(std::string_view module, std::string_view fileName, std::string_view contents,
                                 bool executable = false);

ORVANTA_EXPORT Module findModule(std::string_view name); // null when no such module is loaded
ORVANTA_EXPORT Module executableModule();                // null when the program registered none
ORVANTA_EXPORT std::string moduleName(Module module);

// The raw contents of a resource file, or nothing; a null module reads the executable's files.
// The contents stay valid for the life of the process.
ORVANTA_EXPORT std::optional<std::string_view> findFile(Module module, std::string_view fileName);
ORVANTA_EXPORT std::vector<std::string> fileNames(Module module);

// "en", "ru" or "fr": ORVANTA_LANG, else the override, else the registry value (setLanguageLookup),
// else the user's locale (LC_ALL, LC_MESSAGES, LANG), else "en".
ORVANTA_EXPORT std::string currentLanguage();
// Every language the suite ships, English first.
ORVANTA_EXPORT std::vector<std::string> supportedLanguages();
ORVANTA_EXPORT void setLanguageOverride(std::string_view language); // tests; empty clears
// Where the registry's language setting is read; its answer counts when it is "en", "ru" or "fr".
// Empty function clears it.
ORVANTA_EXPORT void setLanguageLookup(std::function<std::string()> lookup);

// The string of that id in the current language, falling back to English; empty when the id is missing.
// A null module reads the executable's table. Tables are parsed once, on first use; a malformed table
// throws ResourceError. Any thread.
ORVANTA_EXPORT std::wstring loadString(Module module, unsigned id);
ORVANTA_EXPORT std::wstring loadString(Module module, unsigned id, std::string_view language);
// By module name; empty when no module of that name is loaded.
ORVANTA_EXPORT std::wstring loadString(std::string_view module, unsigned id);

} // namespace platform::resources
