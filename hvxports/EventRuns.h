#pragma once

#include "platform/system/Export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace HVXCMN {

// Runs of like events that go to the log once each, so that a peer repeating a refused login cannot
// fill the disk with it: the owner logs the first event of a run as it comes, and how many the run had
// once it has ended, when its quiet time has passed without another. A run is named by a key (a
// cause, and an address where the run belongs to one). At most maxRuns go on at once: a new one ends
// the one that would end first. Not locked: the owner's lock guards it.
class ORVANTA_EXPORT EventRuns {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kDefaultMaxRuns = 4096;

    // The line of a run's end: "<count> <what>", and its cause.
    struct Ended {
        std::uint64_t count = 0;
        std::string what;
        std::string cause;
    };

    explicit EventRuns(std::size_t maxRuns = kDefaultMaxRuns) : m_maxRuns(maxRuns) {}

    // Counts an event of the run `key`, which ends once `quiet` passes without another. True when the
    // event starts the run: the owner logs it then. The run's first event gives what its end says.
    bool note(const std::string& key, Clock::time_point now, std::chrono::milliseconds quiet,
              std::string what, std::string cause);
    // The runs that have ended by `now`, taken out; a run of a single event is dropped, its first line
    // told all of it.
    std::vector<Ended> takeEnded(Clock::time_point now);
    // Every run, whether it has ended or not (the owner closes).
    std::vector<Ended> takeAll();
    // When the next run ends; none while no run goes on.
    std::optional<Clock::time_point> nextEnd() const;

private:
    struct Run {
        std::uint64_t count = 0;
        Clock::time_point end;
        std::string what;
        std::string cause;
    };
    static void keep(std::vector<Ended>& ended, Run& run);

    const std::size_t m_maxRuns;
    std::map<std::string, Run> m_runs;
    std::vector<Ended> m_endedEarly; // ended by the bound, for the next takeEnded
};

} // namespace HVXCMN
