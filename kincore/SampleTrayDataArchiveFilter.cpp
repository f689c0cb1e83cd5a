/*
 * Defines the defaulted special members of the tray filter; a copy points to the same instrument
 * and factory as its source.
 */
#include "kincore/SampleTrayDataArchiveFilter.h"

namespace KV_COMMON {

SampleTrayDataArchiveFilter::SampleTrayDataArchiveFilter() = default;
SampleTrayDataArchiveFilter::SampleTrayDataArchiveFilter(const SampleTrayDataArchiveFilter& other) = default;
SampleTrayDataArchiveFilter&
SampleTrayDataArchiveFilter::operator=(const SampleTrayDataArchiveFilter& other) = default;
SampleTrayDataArchiveFilter::~SampleTrayDataArchiveFilter() = default;

} // namespace KV_COMMON
