#pragma once

#include <functional>
#include <string>

namespace E_TLX62 {

// Where one emulated instrument keeps its non-volatile memory: the key
// HKEY_LOCAL_MACHINE\<root>\<instance>.
struct ModelKey {
    static constexpr const wchar_t* kRoot = L"SOFTWARE\\HalvexInstrument";

    std::wstring root = kRoot;
    std::wstring instance;
    // Told each setting that could not be saved to the settings file, in the user's words, on the
    // thread that tried; may be empty.
    std::function<void(const std::wstring&)> settingNotSaved;

    // "E_TLX62_" followed by the address character ('0'-'9', 'A'-'F').
    static ModelKey forAddress(char address) {
        return ModelKey{kRoot, L"E_TLX62_" + std::wstring(1, wchar_t(address)), {}};
    }
};

} // namespace E_TLX62
