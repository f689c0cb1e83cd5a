#pragma once

// The weekly sleep schedule as the energy saver view edits it, without windows: working copies of
// the seven weekday records (0 Sunday) and the hour and minute each day's time edits show.
//
// Dates only carry differences of day numbers: a shutdown time lies on 15 January 1938, its ready
// time on the same day plus (ready weekday - weekday) days, a carried-in ready time on the zero date.

#include "legacy/record/EnergySaverSchedule.h"
#include "platform/system/Export.h"

#include <array>
#include <string>

namespace LX_41 {

struct EnergySaverCells {
    int shutdownHour = 0, shutdownMinute = 0, readyHour = 0, readyMinute = 0;
};

class ORVANTA_EXPORT EnergySaverWeek {
public:
    static constexpr int kDays = 7;

    // Copies of the records; the cells from their times (-1 for an invalid time).
    explicit EnergySaverWeek(const std::array<EnergySaverSchedule, kDays>& records);

    EnergySaverSchedule& Record(int day) { return m_records[std::size_t(day)]; }
    const EnergySaverSchedule& Record(int day) const { return m_records[std::size_t(day)]; }
    EnergySaverCells& Cells(int day) { return m_cells[std::size_t(day)]; }
    const EnergySaverCells& Cells(int day) const { return m_cells[std::size_t(day)]; }

    // The cells from the record's shutdown and ready times.
    void LoadCells(int day);
    // A disabled day shows 00:00 and is ready on itself. An enabled day's shutdown cells become the
    // later of its shutdown time and the ready time carried in from an earlier weekday.
    void PrepareShown(int day);
    // The weekday on which the day's shutdown ends.
    int ReadyWeekday(int day) const;
    void SetReadyWeekday(int day, int weekday);
    // The lowest shutdown hour and minute the day allows: not before the carried-in ready time.
    int LowestShutdownHour(int day) const;
    int LowestShutdownMinute(int day) const;

    // Takes the day's cells and flags into its record and takes the days inside its shutdown period
    // out of the schedule; the ready day carries the ready time in. With wholeWeek false the walk
    // stops at the ready day. True when the ready time is later than the ready day's own shutdown.
    bool Update(int day, bool disabled, bool shutdownComputer, bool wholeWeek);
    // Every day disabled and not covered (shutdown-computer flags kept).
    void DisableAll();
    // What OK writes: a disabled day at the base times without shutting the computer down, an
    // enabled one with its cells as times of day.
    std::array<EnergySaverSchedule, kDays> Result() const;

    // The list row's "Enabled", "Off Time" and "Ready Time" texts; weekday names 0 Sunday.
    struct RowTexts {
        std::wstring enabled, offTime, readyTime;
    };
    RowTexts Row(int day, const std::array<std::wstring, kDays>& weekdayNames, const std::wstring& yes,
                 const std::wstring& no, const std::wstring& notApplicable) const;

    static OleDateTime BaseDate();                // 15 January 1938 00:00
    static int DayNumber(const OleDateTime& time); // whole days of the value
    static int MinuteOfDay(const OleDateTime& time);

private:
    std::array<EnergySaverSchedule, kDays> m_records;
    std::array<EnergySaverCells, kDays> m_cells;
};

} // namespace LX_41
