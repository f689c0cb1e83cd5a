#pragma once

// Modules loaded at run time by the name the suite gives them ("tlx60gui.dll"): the shared object of
// that base name ("tlx60gui.so") in the module folder, which is the program's own folder. A name with
// a folder part is refused, so that nothing is ever loaded from elsewhere.

#include "platform/system/Export.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::modules {

struct ModuleHandle;          // never defined
using Module = ModuleHandle*; // like HMODULE; null for none

// Null on failure, with the reason in lastError(). Each successful load must be freed once.
ORVANTA_EXPORT Module load(std::wstring_view name);
ORVANTA_EXPORT Module load(std::string_view name);
// The exported symbol, or null (lastError() says why).
ORVANTA_EXPORT void* symbol(Module module, const char* name);
ORVANTA_EXPORT bool free(Module module);
// The reason of the calling thread's last failure in this API.
ORVANTA_EXPORT std::wstring lastError();

// The file name a suite name maps to ("tlx60gui.dll" -> "tlx60gui.so"); empty when the name is refused.
ORVANTA_EXPORT std::string fileName(std::string_view name);

// The folder of the running program.
ORVANTA_EXPORT std::filesystem::path programFolder();
// Where modules are loaded from: the program's folder. Nothing in the environment changes it, so no
// one can make the shipped program run code from another folder; only a test calls setModuleFolder.
ORVANTA_EXPORT std::filesystem::path moduleFolder();
ORVANTA_EXPORT void setModuleFolder(const std::filesystem::path& folder); // empty restores the default

template <class Function> Function* symbolAs(Module module, const char* name) {
    return reinterpret_cast<Function*>(symbol(module, name));
}

// RAII owner of a loaded module.
class UniqueModule {
public:
    UniqueModule() = default;
    explicit UniqueModule(Module module) : m_module(module) {}
    UniqueModule(const UniqueModule&) = delete;
    UniqueModule& operator=(const UniqueModule&) = delete;
    UniqueModule(UniqueModule&& other) noexcept : m_module(other.release()) {}
    UniqueModule& operator=(UniqueModule&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueModule() { reset(); }

    Module get() const { return m_module; }
    Module release() {
        Module m = m_module;
        m_module = nullptr;
        return m;
    }
    void reset(Module module = nullptr) {
        if (m_module)
            modules::free(m_module);
        m_module = module;
    }
    explicit operator bool() const { return m_module != nullptr; }

private:
    Module m_module = nullptr;
};

} // namespace platform::modules
