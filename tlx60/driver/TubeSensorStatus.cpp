/*
 * Hands out sensor flags that are fixed at construction. The constructor takes four of them; the
 * two validity answers come from member initializers in the class and cannot change afterwards.
 */
#include "tlx60/driver/TubeSensorStatus.h"

namespace TLX60 {

TubeSensorStatus::TubeSensorStatus(bool covered, bool opened, bool shorted, bool learned)
    : m_covered(covered), m_opened(opened), m_shorted(shorted), m_learned(learned) {}

bool TubeSensorStatus::covered() const {
    return m_covered;
}

bool TubeSensorStatus::coveredValid() const {
    return m_coveredValid;
}

bool TubeSensorStatus::opened() const {
    return m_opened;
}

bool TubeSensorStatus::shorted() const {
    return m_shorted;
}

bool TubeSensorStatus::learned() const {
    return m_learned;
}

bool TubeSensorStatus::learnedValid() const {
    return m_learnedValid;
}

} // namespace TLX60
