#pragma once

// The result line of a measurement whose row waits to be stored (the database refuses rows for now,
// its disk full, say) says so, and why, until the archive has stored it; while the row is held in
// memory only, the tray does not begin its next sample. The services answer for the archive. Any
// thread.

#include "appcore/instruments/WaitingRows.h"
#include "platform/system/Export.h"

#include <string>

class Sample;

namespace LX_41 {

class IViscometerServices;

class ORVANTA_EXPORT WaitingResult {
public:
    // After the services took the sample's row: remembers the sample when its row waits, and tells
    // the monitors, so that the line says so through the wash after it.
    void stored(IViscometerServices& services, const Sample& sample);
    // The line: the result, and while its row waits, why.
    std::wstring line(IViscometerServices& services, const std::wstring& result);
    // Why the row waits; empty when it does not (or no longer).
    std::wstring why(IViscometerServices& services);
    // Whether the row is held in memory only.
    bool inMemoryOnly(IViscometerServices& services);

private:
    APPCORE::WaitingRows m_rows;
};

} // namespace LX_41
