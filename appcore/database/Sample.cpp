/*
 * Gives a new sample record its identity and its starting times.
 */
#include "appcore/database/Sample.h"

#include "platform/system/Clock.h"

namespace {

const double kNoViMatch = platform::clock::toOleDate(boost::gregorian::date(1938, 1, 1));

} // namespace

// Members are initialized in the order of their declaration, so sampleGuid must stay declared
// before viLowGuid, which copies it.
Sample::Sample()
    : sampleGuid(Guid::create()), timestamp(OleDateTime::now()), viMatchTime(kNoViMatch),
      viLowGuid(sampleGuid) {}
