#pragma once

// Reading and writing one registry root as a text file in the .reg export format, UTF-8 encoded:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor]
//   "Name"="text with \\ and \" escaped"
//   @="the key's default value"
//   "Count"=dword:0000000a
//   "Bytes"=hex:01,02,ff
//   "Path"=hex(2):25,00,...,00,00      (any other type: hex(<type>), long lists continued with ",\")
//
// Internal to the registry; not exported.

#include "platform/system/RegistryNode.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::registry::detail {

class RegistryFile {
public:
    // Builds the tree of the root named rootName ("HKEY_LOCAL_MACHINE") from the file's text. Lines that
    // cannot be read, and sections of another root, are skipped; skippedLines receives their number.
    static RegistryNode parse(std::string_view text, std::wstring_view rootName,
                              std::size_t* skippedLines = nullptr);

    // The file's text for the tree; volatile keys are left out. Keys are written parent first, sub-keys
    // and values in their order, so that parse gives the same tree back.
    static std::string format(const RegistryNode& root, std::wstring_view rootName);

    static std::string toUtf8(std::wstring_view text);
    // Null when the bytes are not well-formed UTF-8.
    static std::optional<std::wstring> fromUtf8(std::string_view text);
};

} // namespace platform::registry::detail
