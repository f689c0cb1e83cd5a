#pragma once

// Pairs made in a test's samples.mdb as the VI matching makes them: two rows stored unmatched, then
// linked and stamped by the matching's own store. A pair made so changes rows stored long before,
// which a test of rows stored already linked would not show.

#include "appcore/tests/ArchiveTestSupport.h"
#include "vicompare/matching/ViSampleStore.h"

#include <string>

namespace vimatchtest {

// Links the high row to the low row, both stamped with the match time ("YYYY-MM-DD HH:MM:SS", the
// local time the matching writes). The GUIDs as stored.
inline void matchPair(const std::string& lowGuid, const std::string& highGuid, const std::string& matchTime) {
    VICOMPARE::ViRow low;
    low.sampleGuid.assign(lowGuid.begin(), lowGuid.end());
    low.viLowGuid = low.sampleGuid;
    VICOMPARE::ViRow high;
    high.sampleGuid.assign(highGuid.begin(), highGuid.end());
    high.viLowGuid = high.sampleGuid;
    VICOMPARE::ViSampleStore(archivetest::TestHome::instance().databaseFile())
        .storePair(low, high, VICOMPARE::dateFromStoredText(matchTime));
}

} // namespace vimatchtest
