#pragma once

// The rows a moving window has exported in its latest second. The window's next start is that
// second, not the one after it, so rows stamped later in the same second are not skipped; the rows
// already sent are recognised by their s_GUID.

#include "appcore/database/Guid.h"
#include "viscocommon/OleDateTime.h"

#include <set>
#include <string>

class CExportedRows {
public:
    bool alreadyExported(const OleDateTime& time, const Guid& key) const { return alreadyExported(time, key.toString()); }
    void markExported(const OleDateTime& time, const Guid& key) { markExported(time, key.toString()); }
    // Rows without an s_GUID (the Errors table) are recognised by a key the caller makes.
    bool alreadyExported(const OleDateTime& time, const std::wstring& key) const;
    void markExported(const OleDateTime& time, const std::wstring& key);
    bool empty() const { return m_keys.empty(); }
    // The second of the latest exported time.
    const OleDateTime& boundary() const { return m_boundary; }

private:
    OleDateTime m_boundary;
    std::set<std::wstring> m_keys;
};
