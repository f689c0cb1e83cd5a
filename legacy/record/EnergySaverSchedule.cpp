/*
 * Holds one weekday's energy-saver times and flags and converts them to a tab-separated text and
 * back. Assignment, reset and the text operations take the record's own lock themselves. ToText
 * and FromText share one fixed order of six fields, so a change to either needs the same change in
 * the other.
 */
#include "legacy/record/EnergySaverSchedule.h"

#include "legacy/record/RecordText.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <mutex>

namespace LX_41 {

namespace {
OleDateTime defaultScheduleTime() {
    return OleDateTime::fromPtime(boost::posix_time::ptime(boost::gregorian::date(1938, 1, 15)));
}
} // namespace

EnergySaverSchedule::EnergySaverSchedule() { Disable(); }

EnergySaverSchedule::EnergySaverSchedule(const EnergySaverSchedule& other) : EnergySaverScheduleFields() {
    *this = other;
}

EnergySaverSchedule& EnergySaverSchedule::operator=(const EnergySaverSchedule& other) {
    if (this != &other) {
        // Both locks are taken together, so two threads assigning a = b and b = a at once cannot
        // deadlock.
        std::scoped_lock lock(m_lock, other.m_lock);
        static_cast<EnergySaverScheduleFields&>(*this) = other;
    }
    return *this;
}

void EnergySaverSchedule::Disable() {
    std::lock_guard lock(m_lock);
    shutdownTime = readyTime = defaultScheduleTime();
    carriedReadyTime = OleDateTime(0.0);
    disabled = 1;
    covered = 0;
}

std::wstring EnergySaverSchedule::ToText() const {
    std::lock_guard lock(m_lock);
    std::wstring text;
    for (const OleDateTime* time : {&shutdownTime, &readyTime, &carriedReadyTime})
        text += FormatDateTime(*time) + L'\t';
    for (std::uint8_t v : {shutDownComputer, disabled, covered})
        text += std::to_wstring(v) + L'\t';
    return text;
}

void EnergySaverSchedule::FromText(const std::wstring& text, int flags) {
    const auto fields = SplitFields(text, L'\t', 6);
    // Any count but six fields, or flags without kRestoreInstrument, leaves the schedule as it
    // was.
    if (fields.size() != 6 || !(flags & kRestoreInstrument))
        return;
    std::lock_guard lock(m_lock);
    shutdownTime = ParseDateTime(fields[0], false, false);
    readyTime = ParseDateTime(fields[1], false, false);
    // With timeOnly the date is dropped: "01/15/1938 06:30:00" becomes 06:30 on day zero, and an
    // empty field becomes midnight.
    carriedReadyTime = ParseDateTime(fields[2], false, true);
    shutDownComputer = ParseInt(fields[3]) != 0;
    disabled = ParseInt(fields[4]) != 0;
    covered = ParseInt(fields[5]) != 0;
}

} // namespace LX_41
