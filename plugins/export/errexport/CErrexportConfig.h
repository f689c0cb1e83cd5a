#pragma once

// The configuration record of the error export: the export record's ports, time window and flags,
// with the error filters (technicians, error sources) in place of the sample selections. Its text
// has fourteen fields: the seven port lists, technicians, error sources, start, end, window,
// dynamic update and do-not-show-previous-errors. The export module reads and writes the record
// through these two operations, never through the sample record's sixteen-field form.

#include "plugins/framework/PortOutputConfig.h"

class CErrexportConfig : public CPortOutputConfig {
public:
    static constexpr std::size_t kFieldCount = 14;

    std::wstring ToString() const;
    // Changes nothing when the text has fewer than fourteen fields; the started flag is kept.
    std::vector<RefusedPort> FromString(const std::wstring& text);

    // 'A','B' as the error filter page stores it; empty for every source.
    std::wstring errorSources;
};
