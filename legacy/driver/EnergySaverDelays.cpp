/*
 * Turns a weekly schedule into two delays: it picks the first enabled weekday from today on,
 * measures to its shutdown and ready times, and takes the warm-up time off the wake delay. Both
 * delays stay zero when no usable entry is found. Each computed wake delay is fed back through
 * lastWakeDelay, so the caller must keep that value between calls.
 */
#include "legacy/driver/EnergySaverDelays.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cmath>

namespace LX_41 {

namespace {

constexpr std::int64_t kEighths = 8;
constexpr std::int64_t kWeek = 7 * 24 * 3600;
constexpr std::int64_t kEighthsPerMinute = 480;

int minutesOfDay(const boost::posix_time::ptime& t) {
    const auto tod = t.time_of_day();
    return int(tod.hours()) * 60 + int(tod.minutes());
}

} // namespace

EnergySaverDelays ComputeEnergySaverDelays(const std::array<EnergySaverSchedule, 7>& schedules,
                                           const boost::posix_time::ptime& now, int today, double targetCelsius,
                                           std::int64_t& lastWakeDelay, const WarmUpCurve& warmUp) {
    EnergySaverDelays delays;
    if (today < 0 || today > 6 || now.is_special())
        return delays;
    int weekday = -1;
    for (int i = 0; i < 7; ++i) {
        const int candidate = (today + i) % 7;
        if (!schedules[std::size_t(candidate)].disabled) {
            weekday = candidate;
            break;
        }
    }
    if (weekday < 0)
        return delays;
    const EnergySaverSchedule& entry = schedules[std::size_t(weekday)];
    const auto shutdown = entry.shutdownTime.toPtime();
    const auto ready = entry.readyTime.toPtime();
    if (!shutdown || !ready)
        return delays;

    const int nowMinutes = minutesOfDay(now);
    const bool shutdownAhead = minutesOfDay(*shutdown) >= nowMinutes;
    const std::int64_t readySpan = std::int64_t(minutesOfDay(*ready) - nowMinutes) * 60;
    if (shutdownAhead || readySpan < 0)
        lastWakeDelay = 0;
    // With shutdown at 12:00, ready at 14:00 the same day and now 13:50, 600 s or 4800 eighths
    // remain; a last wake delay of 4800 or more then gives zero delays and is itself kept.
    if (readySpan * kEighths - lastWakeDelay <= 0 && shutdown->date().day() == ready->date().day())
        return delays;

    const int days = (weekday - today + 7) % 7;
    const auto nowTod = now.time_of_day(), shutdownTod = shutdown->time_of_day();
    std::int64_t sleepSeconds = std::int64_t(days) * 24 * 3600 +
                                (shutdownTod.hours() - nowTod.hours()) * 3600 +
                                (shutdownTod.minutes() - nowTod.minutes()) * 60;
    const double span = double((*ready - *shutdown).total_milliseconds()) / 1000.0;
    std::int64_t wakeSeconds = std::llround(span);
    // A ready time at or before the shutdown is taken as next week's.
    if (wakeSeconds <= 0)
        wakeSeconds += kWeek;
    delays.sleepDelay = sleepSeconds * kEighths;
    delays.wakeDelay = wakeSeconds * kEighths;
    // The wake delay runs from the shutdown, so time already passed since then comes off. Shutdown
    // 18:00, now 19:00 and ready 06:00 next day give 345600 - 28800 = 316800 eighths, or 11 hours.
    // This must precede the clamping of sleepDelay below, which discards the negative value.
    if (delays.sleepDelay < 0)
        delays.wakeDelay += delays.sleepDelay;
    // Adding 0.5 before the cast rounds positive values: 40 degrees on the default curve gives
    // about 6.9, so 7 minutes or 3360 eighths.
    const auto warmMinutes =
        static_cast<std::int64_t>(warmUp.a * targetCelsius * targetCelsius + warmUp.b * targetCelsius + warmUp.c + 0.5);
    delays.wakeDelay -= kEighthsPerMinute * warmMinutes;
    if (delays.sleepDelay < 0)
        delays.sleepDelay = 0;
    if (delays.wakeDelay < 0)
        delays.wakeDelay = 0;
    lastWakeDelay = delays.wakeDelay;
    return delays;
}

} // namespace LX_41
