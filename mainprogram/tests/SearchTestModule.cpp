// An instrument module for the tests that drive the built program while it searches for instruments:
// its CreateInstruments leaves "search-begun" in the data folder and then searches without end, as a
// search for instruments that never answer would, until the instrument search is asked to stop
// (APPCORE::SearchStop); then it leaves "search-stopped" and returns.

#include "appcore/instruments/SearchStop.h"
#include "platform/system/Export.h"
#include "platform/system/Paths.h"

#include <condition_variable>
#include <fstream>
#include <mutex>

class ViscometerGroupArray;

namespace {

void touch(const char* name) {
    std::ofstream(platform::paths::dataFolder() / name) << "1\n";
}

} // namespace

extern "C" {

ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray**) {
    touch("search-begun");
    std::mutex mutex;
    std::condition_variable nothing;
    std::unique_lock lock(mutex);
    APPCORE::SearchStop::wait(lock, nothing, [] { return false; });
    touch("search-stopped");
}
}
