// The weekly sleep schedule without windows: the days a shutdown period covers, the ready time it
// carries into its ready day, the conflict with that day's own shutdown, the list texts and what OK
// writes.

#include "legacygui/config/EnergySaverWeek.h"

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

// Plans shutdown periods in an EnergySaverWeek and checks what the model makes of them. A day's
// plan is typed into its cells, Update spreads it over the week's records, and Row and Result read
// those records back, so nothing derived can be checked before Update has run. Sunday is 0, and
// the same number indexes records, cells, results, kWeekNames and the bits of a covered mask.
enum EsDay { Sun, Mon, Tue, Wed, Thu, Fri, Sat };

const std::array<std::wstring, 7> kWeekNames{L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                         L"Thursday", L"Friday", L"Saturday"};

// Enables the day with the shutdown and ready times given as hour * 100 + minute.
void PlanDay(EnergySaverWeek& week, int day, int shutdown, int readyDay, int ready) {
    // Clearing disabled comes first because the plan is meant for an enabled day. A shutdown of
    // 1805 splits into 18 and 5.
    week.Record(day).disabled = 0;
    week.Cells(day) = {shutdown / 100, shutdown % 100, ready / 100, ready % 100};
    week.SetReadyWeekday(day, readyDay);
}

struct ScheduleCase {
    const char* name;
    int day, shutdown, readyDay, ready;
    int otherDay, otherShutdown; // an enabled day with its own shutdown, -1 for none
    // Saturday and Sunday give 1u << 6 | 1u << 0, which is 65.
    unsigned covered;            // bit per weekday
    int carriedDay, carried;
    bool conflict;
};

// Only days strictly between the shutdown day and the ready day count as covered: Friday to Monday
// covers Saturday and Sunday, Monday to Tuesday covers none. A conflict needs a ready time later
// than the ready day's own shutdown, so 700 against 600 conflicts and 700 against 700 does not.
const ScheduleCase kScheduleCases[] = {
    {"weekend", Fri, 1800, Mon, 700, -1, 0, 1u << Sat | 1u << Sun, Mon, 700, false},
    {"overnight", Mon, 1800, Tue, 700, -1, 0, 0, Tue, 700, false},
    {"one day inside", Fri, 1800, Sun, 700, -1, 0, 1u << Sat, Sun, 700, false},
    {"across the week's end", Sat, 2000, Tue, 630, -1, 0, 1u << Sun | 1u << Mon, Tue, 630, false},
    {"ready after the ready day's shutdown", Mon, 1800, Tue, 700, Tue, 600, 0, Tue, 700, true},
    {"ready at the ready day's shutdown", Mon, 1800, Tue, 700, Tue, 700, 0, Tue, 700, false},
    {"disabled ready day", Fri, 1800, Mon, 900, Mon, 800, 1u << Sat | 1u << Sun, Mon, 900, false},
    {"wrapping over a covered day's own plan", Thu, 1700, Sat, 800, Fri, 1800, 1u << Fri, Sat, 800, false},
};

TEST(EnergySaverWeekTest, UpdateCoversTheDaysOfTheShutdownAndCarriesTheReadyTime) {
    for (const ScheduleCase& c : kScheduleCases) {
        SCOPED_TRACE(c.name);
        EnergySaverWeek week({});
        if (c.otherDay >= 0) {
            // Being ready on its own day at 23:00, the other day covers no further day that would
            // blur the expected mask.
            PlanDay(week, c.otherDay, c.otherShutdown, c.otherDay, 2300);
            week.Update(c.otherDay, false, false, false);
            // Disabled only after its Update, so the day keeps an 8:00 shutdown that 9:00 would
            // conflict with if it were enabled. The name is wrapped in std::string because
            // comparing two char pointers would compare addresses.
            if (std::string(c.name) == "disabled ready day")
                week.Record(c.otherDay).disabled = 1;
        }
        PlanDay(week, c.day, c.shutdown, c.readyDay, c.ready);
        // A conflict is only reported: the ready time is still expected to be carried.
        EXPECT_EQ(week.Update(c.day, false, true, false), c.conflict);
        for (int day = 0; day < 7; ++day) {
            SCOPED_TRACE(day);
            const bool covered = (c.covered >> day) & 1u;
            EXPECT_EQ(week.Record(day).covered != 0, covered);
            if (covered) {
                EXPECT_TRUE(week.Record(day).disabled);
                EXPECT_EQ(week.Row(day, kWeekNames, L"Yes", L"No", L"N/A").offTime, L"N/A");
            }
        }
        const int carried = EnergySaverWeek::MinuteOfDay(week.Record(c.carriedDay).carriedReadyTime);
        // 630 becomes 6 * 60 + 30, or 390 minutes.
        EXPECT_EQ(carried, c.carried / 100 * 60 + c.carried % 100);
        EXPECT_EQ(week.ReadyWeekday(c.day), c.readyDay);
        EXPECT_TRUE(week.Record(c.day).shutDownComputer);
    }
}

TEST(EnergySaverWeekTest, TheReadyDayCannotShutDownBeforeTheCarriedReadyTime) {
    EnergySaverWeek week({});
    PlanDay(week, Fri, 1800, Mon, 730);
    week.Update(Fri, false, false, false);
    week.Record(Mon).disabled = 0;
    week.LoadCells(Mon);
    week.PrepareShown(Mon);
    EXPECT_EQ(week.Cells(Mon).shutdownHour, 7) << "the shutdown is moved to the carried-in ready time";
    EXPECT_EQ(week.Cells(Mon).shutdownMinute, 30);
    EXPECT_EQ(week.LowestShutdownHour(Mon), 7);
    EXPECT_EQ(week.LowestShutdownMinute(Mon), 30);
    // The lowest minute depends on the hour now in the cells: 30 at hour 7, 0 at hour 9.
    week.Cells(Mon).shutdownHour = 9;
    EXPECT_EQ(week.LowestShutdownMinute(Mon), 0) << "any minute in a later hour";
}

TEST(EnergySaverWeekTest, RowsAndResultShowEnabledAndDisabledDays) {
    EnergySaverWeek week({});
    PlanDay(week, Fri, 1805, Mon, 705);
    week.Update(Fri, false, true, false);
    const auto friday = week.Row(Fri, kWeekNames, L"Yes", L"No", L"N/A");
    EXPECT_EQ(friday.enabled, L"Yes");
    EXPECT_EQ(friday.offTime, L"18:05");
    EXPECT_EQ(friday.readyTime, L"Monday, 07:05");
    const auto saturday = week.Row(Sat, kWeekNames, L"Yes", L"No", L"N/A");
    EXPECT_EQ(saturday.enabled + saturday.offTime + saturday.readyTime, L"NoN/AN/A");

    // Set by hand on a covered day, to show that Result drops the flag.
    week.Record(Sat).shutDownComputer = 1;
    const auto result = week.Result();
    EXPECT_EQ(result[Sat].shutDownComputer, 0) << "a disabled day never shuts the computer down";
    EXPECT_EQ(result[Sat].shutdownTime, EnergySaverWeek::BaseDate());
    // Mon - Fri is 1 - 5 = -4: both times lie in one Sunday-based week, so a ready time past the
    // week's end has an earlier date than its shutdown.
    EXPECT_EQ(EnergySaverWeek::DayNumber(result[Fri].readyTime) - EnergySaverWeek::DayNumber(result[Fri].shutdownTime),
              Mon - Fri);
    EXPECT_EQ(EnergySaverWeek::MinuteOfDay(result[Fri].shutdownTime), 18 * 60 + 5);

    week.DisableAll();
    for (int day = 0; day < 7; ++day) {
        EXPECT_TRUE(week.Record(day).disabled);
        EXPECT_FALSE(week.Record(day).covered);
        EXPECT_EQ(week.Row(day, kWeekNames, L"Yes", L"No", L"N/A").enabled, L"No");
    }
    EXPECT_TRUE(week.Record(Fri).shutDownComputer) << "Disable All keeps the shutdown-computer flags";
}

} // namespace
} // namespace LX_41
