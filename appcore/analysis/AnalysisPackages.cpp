/*
 * Walks the registry tree of packages, types and plug-in libraries, and turns registered names
 * into display text. Both listings share listSubkeys, and the library check combines them with
 * readAnalysisLibrary to search the whole tree. Nothing is cached, so each call sees the registry
 * as it is then. The title function relies on analysisDisplayName for the type part.
 */
#include "appcore/analysis/AnalysisPackages.h"

#include "appcore/common/CoreLibrary.h"
#include "platform/system/Registry.h"

namespace reg = platform::registry;

namespace APPCORE {

namespace {

// Appends the subkey names of the key at path; the result of the call that ended the enumeration,
// or of the opening of the key when that failed (opened false).
reg::Error listSubkeys(const std::wstring& path, std::vector<std::wstring>& names, bool& opened) {
    reg::UniqueKey key;
    const reg::Error result = reg::openKey(reg::kLocalMachine, path, reg::kKeyRead, key.out());
    opened = result == reg::kSuccess;
    if (!opened)
        return result;
    // Only a result other than success ends the loop; kNoMoreItems is the normal end. Names are
    // appended, so what the caller's vector already held stays.
    for (std::uint32_t index = 0;; ++index) {
        std::wstring name;
        const reg::Error result = reg::enumKey(key.get(), index, &name);
        if (result != reg::kSuccess)
            return result;
        names.push_back(std::move(name));
    }
}

// The packages and types the suite registers, with their core strings.
constexpr struct {
    const wchar_t* name;
    unsigned text;
} kSuiteNames[] = {{L"Data Export", 292},         {L"Reports", 293},        {L"VI Export", 310},
                   {L"Polymer Export", 311},      {L"Sample Export", 312},  {L"Error Export", 313},
                   {L"Intrinsic Viscosity", 314}, {L"TLX Analysis", 315},   {L"Error Log", 316},
                   {L"VI Report", 317},           {L"Polymer Analysis", 318}};

std::wstring packagePath(const std::wstring& package) {
    return std::wstring(kAnalysisPackagesKey) + L"\\" + package;
}

} // namespace

bool listAnalysisPackages(std::vector<std::wstring>& packages) {
    bool opened = false;
    return listSubkeys(kAnalysisPackagesKey, packages, opened) == reg::kNoMoreItems;
}

bool listAnalysisTypes(const std::wstring& package, std::vector<std::wstring>& types) {
    bool opened = false;
    // The enumeration's result is dropped: a package whose listing breaks off midway still returns
    // true with the types read so far.
    listSubkeys(packagePath(package), types, opened);
    return opened;
}

bool readAnalysisLibrary(const std::wstring& package, const std::wstring& type, std::wstring& library) {
    std::wstring value;
    // A value of 256 characters is accepted, one of 257 refused. On false, library keeps its
    // former content.
    if (reg::readString(reg::kLocalMachine, packagePath(package) + L"\\" + type, kAnalysisLibraryValue,
                        &value) != reg::kSuccess ||
        value.size() > kMaxAnalysisLibraryLength)
        return false;
    library = std::move(value);
    return true;
}

bool isRegisteredAnalysisLibrary(const std::wstring& library) {
    // Without this, a type registered with an empty value would match an empty name.
    if (library.empty())
        return false;
    std::vector<std::wstring> packages;
    listAnalysisPackages(packages);
    for (const std::wstring& package : packages) {
        std::vector<std::wstring> types;
        listAnalysisTypes(package, types);
        for (const std::wstring& type : types) {
            std::wstring registered;
            // The match is exact, including case; a type whose value cannot be read is skipped and
            // the search goes on.
            if (readAnalysisLibrary(package, type, registered) && registered == library)
                return true;
        }
    }
    return false;
}

std::wstring analysisDisplayName(const std::wstring& name) {
    for (const auto& known : kSuiteNames)
        if (name == known.name)
            return LoadCoreString(known.text);
    return name;
}

std::wstring analysisWindowTitle(const std::wstring& configurationId, const std::wstring& type) {
    if (configurationId == type)
        return analysisDisplayName(type); // a new analysis, not saved under a name of its own
    const std::wstring suffix = L"." + type;
    // The size test must precede the subtraction, which would wrap around for an ID shorter than
    // the suffix.
    if (type.empty() || configurationId.size() < suffix.size() ||
        configurationId.compare(configurationId.size() - suffix.size(), suffix.size(), suffix) != 0)
        return configurationId;
    // Keeps the dot and replaces only the type: "Default.Reports" has 15 characters and "Reports"
    // 7, so the first 8, "Default.", stay and core string 293 follows.
    return configurationId.substr(0, configurationId.size() - type.size()) + analysisDisplayName(type);
}

} // namespace APPCORE
