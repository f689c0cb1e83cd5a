#include "legacy/driver/WaitingResult.h"

#include "appcore/database/Sample.h"
#include "legacy/driver/IViscometerServices.h"

namespace LX_41 {

void WaitingResult::stored(IViscometerServices& services, const Sample& sample) {
    const bool waits = !services.whyResultWaits(sample.sampleGuid).empty();
    std::lock_guard guard(m_lock);
    m_sample = waits ? std::optional<Guid>(sample.sampleGuid) : std::nullopt;
}

std::wstring WaitingResult::line(IViscometerServices& services, const std::wstring& result) {
    std::optional<Guid> sample;
    {
        std::lock_guard guard(m_lock);
        sample = m_sample;
    }
    if (!sample)
        return result;
    const std::wstring why = services.whyResultWaits(*sample);
    if (why.empty()) {
        std::lock_guard guard(m_lock);
        if (m_sample == sample)
            m_sample.reset(); // stored: the archive need not be asked again
        return result;
    }
    return result + L" \u2014 " + why;
}

} // namespace LX_41
