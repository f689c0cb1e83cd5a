#pragma once

// The result line of a measurement whose row waits to be stored (the database refuses rows for now,
// its disk full, say) says so, and why, until the archive has stored it; the rows are stored in
// order, so the last one stored is the last to wait. Any thread.

#include "appcore/database/Guid.h"
#include "platform/system/Export.h"

#include <mutex>
#include <optional>
#include <string>

class Sample;

namespace LX_41 {

class IViscometerServices;

class ORVANTA_EXPORT WaitingResult {
public:
    // After the services took the sample's row: remembers the sample when its row waits.
    void stored(IViscometerServices& services, const Sample& sample);
    // The line: the result, and while its row waits, why.
    std::wstring line(IViscometerServices& services, const std::wstring& result);

private:
    std::mutex m_lock;
    std::optional<Guid> m_sample; // the row that waited when last asked
};

} // namespace LX_41
