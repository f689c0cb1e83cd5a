#include "mainprogram/ModuleVersionList.h"

#include "platform/system/Clock.h"
#include "platform/system/UserNumbers.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <locale>
#include <set>
#include <sstream>

namespace {

constexpr std::size_t kElfHeaderSize = 64;
constexpr std::uint16_t kSharedObjectType = 3; // ET_DYN

// The shared object's header says what it is: the ELF magic, then at offset 16 its type.
bool isSharedObject(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, kElfHeaderSize> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size())))
        return false;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return false;
    const bool littleEndian = header[5] == 1;
    const std::uint16_t type = littleEndian ? std::uint16_t(header[16] | (header[17] << 8))
                                            : std::uint16_t((header[16] << 8) | header[17]);
    return type == kSharedObjectType;
}

// "2.0.0" -> 2 and 0.
void buildVersion(unsigned& major, unsigned& minor) {
    std::wistringstream text(platform::clock::buildVersion());
    wchar_t dot = 0;
    major = minor = 0;
    text >> major >> dot >> minor;
}

// A build with tests puts the modules only its tests load beside the program, where the core finds
// modules, and names them one a line in this file: they are not the product's.
std::set<std::filesystem::path> testModules(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> names;
    std::ifstream in(folder / "test-modules.txt");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

} // namespace

std::wstring FormatModuleVersion(unsigned major, unsigned minor) {
    return platform::numbers::toUserText(L"%.2f", double(major) + double(minor) / 100.0);
}

std::vector<ModuleVersion> ListModuleVersions(const std::filesystem::path& folder) {
    std::vector<ModuleVersion> modules;
    unsigned major = 0;
    unsigned minor = 0;
    buildVersion(major, minor);
    const std::set<std::filesystem::path> leftOut = testModules(folder);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& file = entry.path();
        if (file.extension() != ".so" || leftOut.contains(file.filename()) || !entry.is_regular_file(error) ||
            !isSharedObject(file))
            continue;
        modules.push_back({file.filename().wstring(), FormatModuleVersion(major, minor)});
    }
    return modules;
}
