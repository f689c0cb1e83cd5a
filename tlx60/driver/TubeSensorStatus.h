#pragma once

#include "kincore/ITubeSensorStatus.h"
#include "platform/system/Export.h"

namespace TLX60 {

// One tube sensor as a TLX60 status reports it; the status always knows the covered and learned
// states, so both are valid.
class ORVANTA_EXPORT TubeSensorStatus : public KV_COMMON::ITubeSensorStatus {
public:
    TubeSensorStatus(bool covered, bool opened, bool shorted, bool learned);

    bool covered() const override;
    bool coveredValid() const override;
    bool opened() const override;
    bool shorted() const override;
    bool learned() const override;
    bool learnedValid() const override;

private:
    const bool m_covered;
    const bool m_coveredValid = true;
    const bool m_opened;
    const bool m_shorted;
    const bool m_learned;
    const bool m_learnedValid = true;
};

} // namespace TLX60
