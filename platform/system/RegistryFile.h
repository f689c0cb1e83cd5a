#pragma once

// Reading and writing one registry root as a text file in the .reg export format, UTF-8 encoded:
//
//   ; Closed by a line with the number of lines before it and their CRC-32.
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor]
//   "Name"="text with \\ and \" escaped"
//   @="the key's default value"
//   "Count"=dword:0000000a
//   "Bytes"=hex:01,02,ff
//   "Path"=hex(2):25,00,...,00,00      (any other type: hex(<type>), long lists continued with ",\")
//
//   ; End: 9 lines, CRC-32 1c291ca3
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
    // cannot be read, and sections of another root, are skipped; a section header without its "]" still
    // opens its key. firstBadLine receives the number (from 1) of the first line that was not read as
    // written, or 0 when the whole text was: a text without the header line (random bytes, an empty
    // file) fails at its first line, one that ends in the middle of a line (cut short) at its last. A
    // file that begins with the closing mark and lacks its closing line (cut at a line break) fails at
    // the line after its last; one whose closing line does not match its lines fails at that line.
    static RegistryNode parse(std::string_view text, std::wstring_view rootName,
                              std::size_t* firstBadLine = nullptr);

    // The file's text for the tree; volatile keys are left out. Keys are written parent first, sub-keys
    // and values in their order, so that parse gives the same tree back.
    static std::string format(const RegistryNode& root, std::wstring_view rootName);

    static std::string toUtf8(std::wstring_view text);
    // Null when the bytes are not well-formed UTF-8.
    static std::optional<std::wstring> fromUtf8(std::string_view text);
};

} // namespace platform::registry::detail
