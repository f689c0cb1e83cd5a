#pragma once

#include "framework/IErrorLogger.h"

#include <atomic>
#include <memory>

class ViscometerInstrument;

namespace TLX60 {

// Turns each error of a TLX62 driver or its actions into an error-monitor record of the instrument,
// marked for the Errors table, and hands it to the instrument manager. Any thread.
class InterimErrorLogger : public ORVANTA_CMN::IErrorLogger {
public:
    void logError(std::shared_ptr<ORVANTA_CMN::ErrorInfo> error) override;
    // The adapter made with this logger; null until the search sets it.
    void setInstrument(ViscometerInstrument* instrument) { m_instrument = instrument; }

private:
    std::atomic<ViscometerInstrument*> m_instrument{nullptr};
};

} // namespace TLX60
