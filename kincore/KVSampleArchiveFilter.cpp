/*
 * Gives a new filter its time range and lets copies take over each field.
 */
#include "kincore/KVSampleArchiveFilter.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>

namespace KV_COMMON {

// Both bounds need a date here, because a default-constructed ptime is not a date-time.
KVSampleArchiveFilter::KVSampleArchiveFilter()
    : startTime(boost::gregorian::date(1938, 1, 1)), endTime(boost::gregorian::date(9999, 12, 31)) {}

KVSampleArchiveFilter::KVSampleArchiveFilter(const KVSampleArchiveFilter& other) = default;
KVSampleArchiveFilter& KVSampleArchiveFilter::operator=(const KVSampleArchiveFilter& other) = default;
KVSampleArchiveFilter::~KVSampleArchiveFilter() = default;

} // namespace KV_COMMON
