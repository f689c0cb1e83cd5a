/*
 * Holds a tray set-up together with the filter that identifies it. Copies share the action
 * objects, because the vector stores shared pointers.
 */
#include "kincore/SampleTrayArchiveData.h"

namespace KV_COMMON {

SampleTrayArchiveData::SampleTrayArchiveData() = default;
SampleTrayArchiveData::SampleTrayArchiveData(const SampleTrayDataArchiveFilter& identity)
    : m_identity(identity) {}
SampleTrayArchiveData::SampleTrayArchiveData(const SampleTrayArchiveData& other) = default;
SampleTrayArchiveData& SampleTrayArchiveData::operator=(const SampleTrayArchiveData& other) = default;
SampleTrayArchiveData::~SampleTrayArchiveData() = default;

} // namespace KV_COMMON
