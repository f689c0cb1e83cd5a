/*
 * Defines the record's copying and destruction as plain memberwise defaults; with only copy
 * operations declared, moving a record copies it.
 */
#include "appcore/database/InterimSample.h"

namespace APPCORE {

InterimSample::InterimSample() = default;
InterimSample::InterimSample(const InterimSample& other) = default;
InterimSample& InterimSample::operator=(const InterimSample& other) = default;
InterimSample::~InterimSample() = default;

} // namespace APPCORE
