#pragma once

#include "framework/IConfigParameter.h"
#include "platform/system/Export.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// Process-wide store of parameter lists under keys chosen by the callers (a view uses one per
// instrument). It keeps and hands back the very parameter objects it was given, never copies: a paste
// sees the values the objects hold at that time, and a caller that changes a pasted parameter changes
// it for every holder. Callers that need independent parameters copy them with the Copy*Item
// functions. Every operation holds the clipboard's lock; the parameters themselves are not guarded.
class ORVANTA_EXPORT ConfigParameterClipboard {
public:
    ConfigParameterClipboard();
    ConfigParameterClipboard(const ConfigParameterClipboard&) = delete;
    ConfigParameterClipboard& operator=(const ConfigParameterClipboard&) = delete;
    ~ConfigParameterClipboard();

    // Replaces whatever the key held.
    void copy(const std::wstring& key, const std::vector<std::shared_ptr<IConfigParameter>>& parameters);
    // Replaces the caller's list by the key's list; leaves it as it was when the key holds none.
    void paste(const std::wstring& key, std::vector<std::shared_ptr<IConfigParameter>>& parameters) const;
    // Whether the key holds a list, an empty one included.
    bool isDataAvailable(const std::wstring& key) const;
    void clearData(const std::wstring& key);
    void clearAll();

private:
    mutable std::mutex m_lock;
    std::map<std::wstring, std::vector<std::shared_ptr<IConfigParameter>>> m_entries;
};

} // namespace ORVANTA_CMN

// The process-wide clipboard, created on the first call (safe under concurrent first calls) and kept
// until the process exits; callers never delete it. Exported under its plain name.
extern "C" ORVANTA_EXPORT ORVANTA_CMN::ConfigParameterClipboard* ConfigParameterClipboardFactory();
