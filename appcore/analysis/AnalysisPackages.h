#pragma once

// The analysis types registered under "Analysis Packages" of the 2.0 key (local machine): one subkey
// per package, in it one subkey per analysis type, whose string value "DLL" names the plug-in
// library of the type. Any thread.

#include "platform/system/Export.h"

#include <cstddef>
#include <string>
#include <vector>

namespace APPCORE {

inline constexpr wchar_t kAnalysisPackagesKey[] =
    L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Analysis Packages";
inline constexpr wchar_t kAnalysisLibraryValue[] = L"DLL";
// Longer "DLL" values are not read.
inline constexpr std::size_t kMaxAnalysisLibraryLength = 256;

// The package names in the key's order; false when the key cannot be opened or the enumeration fails
// before its end (the names read until then are kept).
bool listAnalysisPackages(std::vector<std::wstring>& packages);
// The type names of a package, up to the first failure; false when its key cannot be opened.
bool listAnalysisTypes(const std::wstring& package, std::vector<std::wstring>& types);
// The "DLL" value of the type; false when the key or value cannot be read.
bool readAnalysisLibrary(const std::wstring& package, const std::wstring& type, std::wstring& library);
// Whether some registered type names exactly this library.
bool isRegisteredAnalysisLibrary(const std::wstring& library);

// A package or type name as the user reads it: the suite's own are registered, and key their saved
// configurations, by their English names and are shown in the user's language; others as registered.
ORVANTA_EXPORT std::wstring analysisDisplayName(const std::wstring& name);
// An analysis window's title for its configuration ID ("name.type"): the type in the user's language.
// A new analysis, its ID its type, is titled with the type as the user reads it.
ORVANTA_EXPORT std::wstring analysisWindowTitle(const std::wstring& configurationId, const std::wstring& type);

} // namespace APPCORE

