/*
 * Sets the starting state of a calibration record.
 */
#include "kincore/TlxCalArchiveData.h"

namespace KV_COMMON {

// Creates three default bulb entries; the identity constructor leaves the list empty, so check its
// size before indexing.
TlxCalArchiveData::TlxCalArchiveData() : tubeConstants(3) {}

TlxCalArchiveData::TlxCalArchiveData(const TlxCalDataArchiveFilter& identity) : m_identity(identity) {}

TlxCalArchiveData::TlxCalArchiveData(const TlxCalArchiveData& other) = default;
TlxCalArchiveData& TlxCalArchiveData::operator=(const TlxCalArchiveData& other) = default;
TlxCalArchiveData::~TlxCalArchiveData() = default;

} // namespace KV_COMMON
