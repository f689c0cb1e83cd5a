/*
 * Defines the defaulted special members of the tray-name list; each copy has its own strings.
 */
#include "kincore/SampleTrayNameArchiveData.h"

namespace KV_COMMON {

SampleTrayNameArchiveData::SampleTrayNameArchiveData() = default;
SampleTrayNameArchiveData::SampleTrayNameArchiveData(const SampleTrayNameArchiveData& other) = default;
SampleTrayNameArchiveData&
SampleTrayNameArchiveData::operator=(const SampleTrayNameArchiveData& other) = default;
SampleTrayNameArchiveData::~SampleTrayNameArchiveData() = default;

} // namespace KV_COMMON
