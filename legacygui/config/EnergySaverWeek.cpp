/*
 * Keeps an editable copy of seven weekday records beside the hour and minute cells that the user
 * edits, and works out how one day's shutdown period reaches into later days. The constructor
 * fills the cells from the records. PrepareShown and SetReadyWeekday adjust one day while it is
 * edited, Update moves its cells into the record and changes the days that follow, and Result
 * builds the schedule to store. Date arithmetic goes through whole minutes, split into a day
 * number and a minute of day.
 */
#include "legacygui/config/EnergySaverWeek.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace LX_41 {

namespace {

constexpr long long kEsMinutesPerDay = 24 * 60;

// Whole minutes since the zero date; the times are set to the minute, so rounding only absorbs the
// binary fraction.
long long EsTotalMinutes(const OleDateTime& time) { return std::llround(time.value() * double(kEsMinutesPerDay)); }

// Rounds the quotient down where C++ division truncates toward zero, so a time before the zero
// date still gets a minute of day from 0 to 1439. For -1 minute the quotient is 0 with a
// remainder, which gives day -1 and minute 1439.
long long EsFloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Inverse of DayNumber and MinuteOfDay: day 2 at 06:30 is 2 * 1440 + 390 = 3270 minutes, stored as
// 3270 / 1440 days.
OleDateTime EsAt(long long day, int minuteOfDay) {
    return OleDateTime(double(day * kEsMinutesPerDay + minuteOfDay) / double(kEsMinutesPerDay));
}

// The remainder of a negative value is negative in C++, hence the second step: -1 becomes 6 and 7
// becomes 0.
int EsWeekday(int value) { return ((value % EnergySaverWeek::kDays) + EnergySaverWeek::kDays) % EnergySaverWeek::kDays; }

std::wstring EsHourMinute(int minuteOfDay) {
    wchar_t text[8];
    std::swprintf(text, 8, L"%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    return text;
}

// A cell of -1, which LoadCells sets for an invalid time, counts as 0 here.
int EsMinutes(int hour, int minute) { return std::max(hour, 0) * 60 + std::max(minute, 0); }

} // namespace

OleDateTime EnergySaverWeek::BaseDate() {
    static const OleDateTime base =
        OleDateTime::fromPtime(boost::posix_time::ptime(boost::gregorian::date(1938, 1, 15)));
    return base;
}

int EnergySaverWeek::DayNumber(const OleDateTime& time) { return int(EsFloorDiv(EsTotalMinutes(time), kEsMinutesPerDay)); }

int EnergySaverWeek::MinuteOfDay(const OleDateTime& time) {
    return int(EsTotalMinutes(time) - EsFloorDiv(EsTotalMinutes(time), kEsMinutesPerDay) * kEsMinutesPerDay);
}

EnergySaverWeek::EnergySaverWeek(const std::array<EnergySaverSchedule, kDays>& records) {
    for (int day = 0; day < kDays; ++day) {
        Record(day) = records[std::size_t(day)];
        LoadCells(day);
    }
}

void EnergySaverWeek::LoadCells(int day) {
    const EnergySaverSchedule& record = Record(day);
    EnergySaverCells& cells = Cells(day);
    auto split = [](const OleDateTime& time, int& hour, int& minute) {
        hour = time.isValid() ? MinuteOfDay(time) / 60 : -1;
        minute = time.isValid() ? MinuteOfDay(time) % 60 : -1;
    };
    split(record.shutdownTime, cells.shutdownHour, cells.shutdownMinute);
    split(record.readyTime, cells.readyHour, cells.readyMinute);
}

void EnergySaverWeek::PrepareShown(int day) {
    EnergySaverSchedule& record = Record(day);
    EnergySaverCells& cells = Cells(day);
    if (record.disabled) {
        // With zero cells and the ready time on the base date, ReadyWeekday gives the day itself.
        cells = {};
        record.readyTime = BaseDate();
        return;
    }
    // Only the cells are raised here; the record keeps its own shutdown time until Update. A
    // shutdown at 05:00 with 06:30 carried in shows 06:30.
    const int shutdown = std::max(MinuteOfDay(record.shutdownTime), MinuteOfDay(record.carriedReadyTime));
    cells.shutdownHour = shutdown / 60;
    cells.shutdownMinute = shutdown % 60;
}

int EnergySaverWeek::ReadyWeekday(int day) const {
    return EsWeekday(day + DayNumber(Record(day).readyTime) - DayNumber(BaseDate()));
}

// The day offset may be negative: Friday (5) ready on Monday (1) is stored as base - 4, and
// ReadyWeekday reads 5 - 4 = 1 back. The time of day comes from the cells, so an edit not yet
// taken by Update is kept.
void EnergySaverWeek::SetReadyWeekday(int day, int weekday) {
    const EnergySaverCells& cells = Cells(day);
    Record(day).readyTime = EsAt(DayNumber(BaseDate()) + (weekday - day), EsMinutes(cells.readyHour, cells.readyMinute));
}

int EnergySaverWeek::LowestShutdownHour(int day) const { return MinuteOfDay(Record(day).carriedReadyTime) / 60; }

// Depends on the hour cell, so it has to be asked again after the hour changes. With 06:30 carried
// in, hour 6 allows minutes from 30 and hour 7 from 0.
int EnergySaverWeek::LowestShutdownMinute(int day) const {
    return LowestShutdownHour(day) < Cells(day).shutdownHour ? 0 : MinuteOfDay(Record(day).carriedReadyTime) % 60;
}

bool EnergySaverWeek::Update(int day, bool disabled, bool shutdownComputer, bool wholeWeek) {
    EnergySaverSchedule& record = Record(day);
    const EnergySaverCells& cells = Cells(day);
    record.shutdownTime = EsAt(DayNumber(record.shutdownTime), EsMinutes(cells.shutdownHour, cells.shutdownMinute));
    record.readyTime = EsAt(DayNumber(record.readyTime), EsMinutes(cells.readyHour, cells.readyMinute));
    record.disabled = disabled;
    record.shutDownComputer = shutdownComputer;

    // Whole days from shutdown to ready, truncated toward zero; the times are whole minutes.
    const long long span = (EsTotalMinutes(record.readyTime) - EsTotalMinutes(record.shutdownTime)) / kEsMinutesPerDay;
    const int dayDifference = DayNumber(record.readyTime) - DayNumber(record.shutdownTime);
    // The number of days strictly between shutdown and ready. Monday 22:00 to Wednesday 06:00
    // gives 2 - 1 = 1, Tuesday. Friday 18:00 to Monday 06:00 lies at -4 days, so -4 + 6 = 2,
    // Saturday and Sunday.
    const int between = span >= 1 ? dayDifference - 1 : span <= -1 ? dayDifference + 6 : 0;

    // Covered marks from an earlier call are dropped first, so afterwards only days inside this
    // day's period carry one.
    for (EnergySaverSchedule& each : m_records)
        each.covered = 0;
    bool conflict = false;
    for (int k = 1; k < kDays; ++k) {
        EnergySaverSchedule& other = Record((day + k) % kDays);
        if (k <= between) {
            other.Disable();
            other.covered = 1;
            other.shutDownComputer = 0;
        } else if (k == between + 1) {
            const int ready = EsMinutes(cells.readyHour, cells.readyMinute);
            other.carriedReadyTime = EsAt(0, ready);
            // Equal times are no conflict: a shutdown at 06:30 may follow a ready time of 06:30,
            // one at 06:00 may not.
            conflict = !other.disabled && MinuteOfDay(other.shutdownTime) < ready;
            if (!wholeWeek)
                break;
        }
    }
    return conflict;
}

void EnergySaverWeek::DisableAll() {
    for (EnergySaverSchedule& record : m_records)
        record.Disable();
}

std::array<EnergySaverSchedule, EnergySaverWeek::kDays> EnergySaverWeek::Result() const {
    std::array<EnergySaverSchedule, kDays> result = m_records;
    for (int day = 0; day < kDays; ++day) {
        EnergySaverSchedule& record = result[std::size_t(day)];
        const EnergySaverCells& cells = Cells(day);
        // Cells of a disabled day are ignored, so stale ones do no harm.
        if (record.disabled) {
            record.shutdownTime = record.readyTime = BaseDate();
            record.shutDownComputer = 0;
        } else {
            record.shutdownTime =
                EsAt(DayNumber(record.shutdownTime), EsMinutes(cells.shutdownHour, cells.shutdownMinute));
            record.readyTime = EsAt(DayNumber(record.readyTime), EsMinutes(cells.readyHour, cells.readyMinute));
        }
    }
    return result;
}

EnergySaverWeek::RowTexts EnergySaverWeek::Row(int day, const std::array<std::wstring, kDays>& weekdayNames,
                                               const std::wstring& yes, const std::wstring& no,
                                               const std::wstring& notApplicable) const {
    // Texts come from the record, not the cells, so edited times appear only after Update.
    const EnergySaverSchedule& record = Record(day);
    if (record.disabled)
        return {no, notApplicable, notApplicable};
    return {yes, EsHourMinute(MinuteOfDay(record.shutdownTime)),
            weekdayNames[std::size_t(ReadyWeekday(day))] + L", " + EsHourMinute(MinuteOfDay(record.readyTime))};
}

} // namespace LX_41
