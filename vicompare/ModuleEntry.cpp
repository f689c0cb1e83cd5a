// The module's entry point: the instrument manager calls CreateInstruments once for each module it
// loads. The matcher adds its one group the first time only.

#include "appcore/instruments/ViscometerGroupArray.h"
#include "platform/system/Export.h"
#include "vicompare/CVIComparerGroup.h"

#include <atomic>
#include <memory>
#include <new>

namespace {

std::atomic<bool> g_created{false};

} // namespace

extern "C" ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (!groups || !*groups || g_created.exchange(true))
        return;
    try {
        auto group = std::make_unique<VICOMPARE::CVIComparerGroup>();
        group->searchForInstruments();
        (*groups)->Add(group.release()); // the array owns its groups
    } catch (const std::bad_alloc&) {
        // Nothing is added; the half-built group has gone with its owner.
    }
}
