/*
 * Defines construction and copying of the calibration filter; its starting values come from the
 * member initialisers in the class.
 */
#include "kincore/TlxCalDataArchiveFilter.h"

namespace KV_COMMON {

TlxCalDataArchiveFilter::TlxCalDataArchiveFilter() = default;
TlxCalDataArchiveFilter::TlxCalDataArchiveFilter(const TlxCalDataArchiveFilter& other) = default;
TlxCalDataArchiveFilter& TlxCalDataArchiveFilter::operator=(const TlxCalDataArchiveFilter& other) = default;
TlxCalDataArchiveFilter::~TlxCalDataArchiveFilter() = default;

} // namespace KV_COMMON
