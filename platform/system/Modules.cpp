/*
 * Maps a module name to a shared object in one folder and opens it with dlopen. A load passes the
 * name through fileName(), which refuses folder parts, then finds the matching file in
 * moduleFolder() without regard to case. Failures leave their reason in a thread-local string that
 * lastError() returns; a later success does not clear it, so read it only after a call has failed.
 */
#include "platform/system/Modules.h"

#include "platform/system/Format.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform::modules {

namespace {

constexpr std::string_view kWindowsSuffix = ".dll";
constexpr std::string_view kSuffix = ".so";

thread_local std::wstring t_lastError;

std::mutex g_folderMutex;
std::filesystem::path g_folder; // set by setModuleFolder; guarded by g_folderMutex

// Only text is folded to lower case, so suffix must be given in lower case: "TLX60GUI.DLL" ends
// with ".dll".
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

void setError(std::string_view text) {
    t_lastError = format::utf8ToWide(text);
}

// dlerror() returns null when it has nothing to report, and clears its message once read, so it is
// called just once here.
void setDlError(std::string_view fallback) {
    const char* text = dlerror();
    setError(text ? std::string_view(text) : fallback);
}

// Module names are not case-sensitive (the registry lists "TLX60GUI" for "tlx60gui.so"): the file
// of that name in the folder, else the one whose name differs only in case.
std::filesystem::path resolveCase(const std::filesystem::path& folder, const std::string& file) {
    std::error_code error;
    if (std::filesystem::exists(folder / file, error))
        return folder / file;
    const auto sameNoCase = [&file](const std::string& other) {
        return other.size() == file.size() &&
               std::equal(other.begin(), other.end(), file.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    // The error_code overloads keep a missing or unreadable folder from throwing. If several names
    // differ only in case, the first one the directory lists is taken, and that order is
    // unspecified.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (sameNoCase(entry->path().filename().string()) && entry->is_regular_file(error))
            return entry->path();
    }
    // With no match the exact name is still returned, so that dlopen fails on it and supplies the
    // reason.
    return folder / file;
}

} // namespace

std::string fileName(std::string_view name) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it. A NUL
    // inside a name would otherwise cut the path short when it is passed on as a C string.
    if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return {};
    if (endsWithNoCase(name, kWindowsSuffix))
        name.remove_suffix(kWindowsSuffix.size());
    // A bare ".dll" has nothing left once its suffix is gone.
    if (name.empty())
        return {};
    std::string file(name);
    // "tlx60gui.dll" arrives here as "tlx60gui" and gets ".so"; "tlx60gui.so" is left alone.
    if (!file.ends_with(kSuffix))
        file += kSuffix;
    return file;
}

Module load(std::wstring_view name) {
    return load(std::string_view(format::wideToUtf8(name)));
}

Module load(std::string_view name) {
    const std::string file = fileName(name);
    if (file.empty()) {
        setError("refused module name \"" + std::string(name) +
                 "\": modules load only from the program's folder");
        return nullptr;
    }
    const std::filesystem::path path = resolveCase(moduleFolder(), file);
    // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
    // RTLD_LOCAL keeps the module's symbols from resolving references in modules loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        setDlError("cannot load " + path.string());
        return nullptr;
    }
    return static_cast<Module>(handle);
}

void* symbol(Module module, const char* name) {
    if (!module || !name) {
        setError("no module or no symbol name");
        return nullptr;
    }
    dlerror(); // clear a stale error, so that the one reported is this call's
    void* address = dlsym(module, name);
    if (!address) {
        setDlError(std::string("symbol not found: ") + name);
        return nullptr;
    }
    return address;
}

bool free(Module module) {
    if (!module) {
        setError("no module");
        return false;
    }
    if (dlclose(module) != 0) {
        setDlError("cannot unload module");
        return false;
    }
    return true;
}

std::wstring lastError() {
    return t_lastError;
}

std::filesystem::path programFolder() {
    // Worked out once, on the first call; a failed read is kept too, as an empty path.
    static const std::filesystem::path folder = [] {
        std::error_code error;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : exe.parent_path();
    }();
    return folder;
}

std::filesystem::path moduleFolder() {
    {
        std::lock_guard lock(g_folderMutex);
        // The copy is made while the lock is held, so a concurrent setModuleFolder cannot change
        // it halfway.
        if (!g_folder.empty())
            return g_folder;
    }
    return programFolder();
}

void setModuleFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_folderMutex);
    g_folder = folder;
}

} // namespace platform::modules
