/*
 * Creates the matcher instrument at the first search and hands it out until the group is
 * destroyed. The search and both lookups take one lock, so a caller sees either no instrument or a
 * fully built one.
 */
#include "vicompare/CVIComparerGroup.h"

#include "viscocommon/InvalidException.h"

namespace VICOMPARE {

CVIComparerGroup::CVIComparerGroup(std::function<ViComparerServices()> services) : m_services(std::move(services)) {}

CVIComparerGroup::~CVIComparerGroup() = default;

ViscometerInstrument* CVIComparerGroup::getInstrumentForTray(int) {
    throw InvalidException();
}

int CVIComparerGroup::getViscometerCount() {
    std::lock_guard lock(m_lock);
    return m_instrument ? 1 : 0;
}

ViscometerInstrument* CVIComparerGroup::getViscometerInstrument(int index) {
    std::lock_guard lock(m_lock);
    if (index != 0 || !m_instrument)
        throw InvalidException();
    return m_instrument.get();
}

void CVIComparerGroup::searchForInstruments() {
    std::lock_guard lock(m_lock);
    // Were the construction to throw, the pointer would stay null and a later search would try
    // again.
    if (!m_instrument)
        m_instrument = std::make_unique<CVIComparer>(m_services());
}

} // namespace VICOMPARE
