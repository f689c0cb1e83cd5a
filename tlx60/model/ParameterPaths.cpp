/*
 * Takes apart compound parameter group names, either into two parts at a separator or into the
 * tokens that follow a method prefix.
 */
#include "tlx60/model/ParameterPaths.h"

#include "utilities/StringUtilities.h"

namespace TLX60 {

namespace {
constexpr std::wstring_view kMethodListPrefix = L"Method";
}

bool splitParameterPath(const std::wstring& path, std::vector<std::wstring>& parts) {
    parts.clear();
    // Only the first separator splits; later ones stay in the second part.
    const std::size_t separator = path.find(kParameterPathSeparator);
    if (separator == std::wstring::npos) {
        parts.push_back(path);
        return false;
    }
    parts.push_back(path.substr(0, separator));
    parts.push_back(path.substr(separator + 1));
    return true;
}

bool splitMethodList(const std::wstring& classification, std::vector<std::wstring>& tokens) {
    // A refused text leaves the caller's tokens untouched.
    if (!classification.starts_with(kMethodListPrefix))
        return false;
    tokens.clear();
    std::vector<std::wstring> pieces;
    HVXCMN::ParseStringW(classification, kMethodListSeparator, pieces);
    // The first piece holds the prefix and is dropped.
    if (pieces.size() > 1)
        tokens.assign(pieces.begin() + 1, pieces.end());
    return true;
}

} // namespace TLX60
