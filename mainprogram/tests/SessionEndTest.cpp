// Ends the built program with SIGTERM or SIGHUP while a tray of the session test module
// (SessionTestModule.cpp) runs: the program must take the signal as the end of the session, abort
// the tray, store the record of its abort, let the module clean up, and end with 0. A display that
// goes away (its X server ended) ends the session the same way, before the toolkit ends the process
// with 1, and nothing is used after the program's static objects are gone (no sanitizer report).
// The same holds for a tray of each family's simulated group, in a data folder made by orvanta-init,
// ended while it measures its first sample, or while it washes the tube after it: then by a signal, a
// lost display, Main > Exit or the main window's close box, and the tube stays marked unwashed, as
// the next start shows it.

#include "ModuleHome.h"
#include "ProgramRun.h"

#include "platform/system/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace reg = platform::registry;
using namespace programrun;

namespace {

constexpr char kModule[] = "orvanta_session_instruments";
constexpr wchar_t kAbortedReason[] = L"Tray 1 (COM1, TLX-1) aborted at the end of the session";
// A family's entry runs two cases within ctest's 300 s: each case's start, its tray's way to
// measuring and its end share this much real time.
constexpr std::chrono::seconds kFamilyCaseDeadline{130};
// A case that cuts off a wash, an entry of its own: its tray measures its first sample first, and
// the next start follows.
constexpr std::chrono::seconds kWashCaseDeadline{220};
// The manual clock's socket in a family case's data folder (ORVANTA_MANUAL_CLOCK).
constexpr char kClockSocket[] = "clock.sock";
// How often a wait for a family's tray looks at the program's clock.
constexpr std::chrono::milliseconds kLook{1000};

fs::path makeHome() { return makeModuleHome(kModule, "orvanta-session"); }

// The program's exit code once it ends within the time-out; one that does not end fails the test with
// what its threads were doing.
std::optional<int> endOf(ProgramRun& run, std::chrono::milliseconds timeout = kDeadline) {
    const std::optional<int> end = run.wait(timeout);
    if (!end)
        ADD_FAILURE() << "the program did not end; its threads:\n" << run.threadStacks();
    return end;
}

std::vector<std::wstring> storedReasons(const fs::path& database) {
    return storedTexts(database, "SELECT Reason FROM Errors");
}

std::vector<std::wstring> storedReasonsOfModuleHome(const fs::path& home) {
    return storedReasons(home / "database" / "samples.mdb");
}

TEST(SessionEndTest, ASignalEndsTheSessionAbortingTheRunningTrayAndStoringItsError) {
    // The tray's group taken over by the program, or still in the hands of a search the signal ends.
    const struct {
        const char* name;
        int number;
        bool duringSearch;
    } cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGTERM during the search", SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = makeHome();
        ASSERT_FALSE(home.empty());
        {
            std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string()};
            if (c.duringSearch)
                environment.push_back("ORVANTA_SESSION_SEARCH_HOLDS=1");
            ProgramRun run(outputFolder() / "orvanta", environment);
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
            ASSERT_TRUE(run.signal(c.number));
            EXPECT_EQ(endOf(run), 0) << "not an orderly end";
        }
        EXPECT_EQ(storedReasonsOfModuleHome(home), std::vector<std::wstring>{kAbortedReason});
        EXPECT_TRUE(fs::exists(home / "cleaned-up")) << "the module did not clean up";
        fs::remove_all(home);
    }
}

TEST(SessionEndTest, ALostDisplayEndsTheSessionAsASignalDoes) {
    for (const int serverEnd : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(serverEnd == SIGTERM ? "X server ended" : "X server killed");
        VirtualDisplay display = startVirtualDisplay();
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        const fs::path home = makeHome();
        ASSERT_FALSE(home.empty());
        const fs::path errors = home / "program-errors.txt";
        {
            ProgramRun run(outputFolder() / "orvanta",
                           {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name, "ORVANTA_HOME=" + home.string()}, {},
                           errors);
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
            ASSERT_TRUE(display.server->signal(serverEnd));
            EXPECT_EQ(endOf(run), 1) << "not the end of a lost display";
        }
        EXPECT_EQ(storedReasonsOfModuleHome(home), std::vector<std::wstring>{kAbortedReason});
        EXPECT_TRUE(fs::exists(home / "cleaned-up")) << "the module did not clean up";
        std::ifstream file(errors);
        const std::string output{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
        fs::remove_all(home);
    }
}

// A data folder as orvanta-init leaves it for a first start, with the family's module and the session
// test module as the only modules registered; empty when it could not be made.
fs::path makeFamilyHome(const std::wstring& familyModule) {
    std::string pattern = (fs::temp_directory_path() / "orvanta-session-family-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    const fs::path home = pattern;
    const std::string init = "printf 'session-pass\\n' | ORVANTA_HOME='" + home.string() + "' '" +
                             (outputFolder() / "orvanta-init").string() + "' --user Manager >/dev/null";
    if (std::system(init.c_str()) != 0)
        return {};
    if (!keepOnlyModules(home, {familyModule}))
        return {};
    const std::wstring module(std::begin(kModule), std::end(kModule) - 1);
    if (reg::writeString(reg::kLocalMachine, std::wstring(kInstrumentsKey) + L"\\" + module, L"Path", module) !=
        reg::kSuccess)
        return {};
    reg::resetForTests();
    return home;
}

enum class Ending { Sigterm, Sighup, LostDisplay, Exit, CloseBox };

// What the end cuts off: the first sample's measurement, or the wash after it.
enum class Cut { Measurement, Wash };

struct FamilyCase {
    const char* name;
    const wchar_t* module; // its key under Instruments
    const char* group;     // the port of its simulated group
    Ending ending;
    Cut cut;
    // The record's beginning, naming the group's first tray as its tab does, its group and
    // instrument. What the abort cut off follows: which sample that is depends on how far the
    // instrument's time ran between the first sample's start and the abort, which the clock running
    // freely on a fast build does not fix (the records' texts have tests of their own).
    const wchar_t* reason;
    // The family's samples carry IDs ("SESSION-1"), one of which the record names; the TLX62's tray
    // view runs tests without.
    bool namesSamples = true;
};

#define ORVANTA_SESSION_CUT L" aborted at the end of the session. "

const FamilyCase kFamilyCases[] = {
    {"TLX62_SIGTERM", L"TLX60GUI", "sCOM1", Ending::Sigterm, Cut::Measurement,
     L"Tray TLX7.1 - 0: Left Tube (sCOM1, TLX7.1 - 0)" ORVANTA_SESSION_CUT, false},
    {"TLX62_Exit_Wash", L"TLX60GUI", "sCOM1", Ending::Exit, Cut::Wash,
     L"Tray TLX7.1 - 0: Left Tube (sCOM1, TLX7.1 - 0)" ORVANTA_SESSION_CUT, false},
    {"TLX41_SIGTERM", L"LX41", "sLX41", Ending::Sigterm, Cut::Measurement,
     L"Tray 1-1 (sLX41, LX41 1)" ORVANTA_SESSION_CUT},
    {"TLX41_SIGHUP_Wash", L"LX41", "sLX41", Ending::Sighup, Cut::Wash, L"Tray 1-1 (sLX41, LX41 1)" ORVANTA_SESSION_CUT},
    {"TLX42_SIGTERM", L"LX42", "sLX42", Ending::Sigterm, Cut::Measurement,
     L"Tray 1-1 (sLX42, LX42 1)" ORVANTA_SESSION_CUT},
    {"TLX42_CloseBox_Wash", L"LX42", "sLX42", Ending::CloseBox, Cut::Wash,
     L"Tray 1-1 (sLX42, LX42 1)" ORVANTA_SESSION_CUT},
    {"TLX40_SIGTERM", L"LX40", "sLX40", Ending::Sigterm, Cut::Measurement,
     L"Tray 1-1 (sLX40, LX40 1)" ORVANTA_SESSION_CUT},
    {"TLX40_Exit_Wash", L"LX40", "sLX40", Ending::Exit, Cut::Wash, L"Tray 1-1 (sLX40, LX40 1)" ORVANTA_SESSION_CUT},
    {"MiniLX_SIGTERM", L"MiniLX", "sMiniLX", Ending::Sigterm, Cut::Measurement,
     L"Tray 1 (sMiniLX, MiniLX)" ORVANTA_SESSION_CUT},
    {"MiniLX_LostDisplay_Wash", L"MiniLX", "sMiniLX", Ending::LostDisplay, Cut::Wash,
     L"Tray 1 (sMiniLX, MiniLX)" ORVANTA_SESSION_CUT},
};

#undef ORVANTA_SESSION_CUT

// The time of the program's manual clock in milliseconds; none when it does not answer.
std::optional<long long> clockTime(const fs::path& clock) {
    const std::string answer = clockCommand(clock, "now");
    if (!answer.starts_with("ok "))
        return std::nullopt;
    return std::stoll(answer.substr(3));
}

// Until the family's tray measures ("tray-running") or `by` comes. The module looks at the instrument
// in real time while the clock runs freely, minutes of instrument time a second, so the bound is in
// real time; one that ends says what the module saw last ("tray-look"), how much instrument time
// passed and whether the clock still moved.
::testing::AssertionResult waitForFamilyTray(const fs::path& home, const fs::path& clock, ProgramRun& run,
                                             std::chrono::steady_clock::time_point by) {
    using std::chrono::steady_clock;
    const auto seconds = [](long long milliseconds) { return std::to_string(milliseconds / 1000) + " s"; };
    const std::optional<long long> start = clockTime(clock);
    std::optional<long long> last = start;
    auto moved = steady_clock::now();
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(by - steady_clock::now());
        if (waitForFile(home, "tray-running", run, std::clamp(left, std::chrono::milliseconds(0), kLook)))
            return ::testing::AssertionSuccess();
        if (run.wait(std::chrono::milliseconds(0)))
            return ::testing::AssertionFailure() << "the program ended before its tray measured";
        if (fs::exists(home / "tray-refused"))
            return ::testing::AssertionFailure() << "the tray was refused";
        const std::optional<long long> now = clockTime(clock);
        if (now != last)
            moved = steady_clock::now();
        last = now;
        if (steady_clock::now() >= by) {
            std::ifstream file(home / "tray-look");
            std::string seen;
            std::getline(file, seen);
            auto failure = ::testing::AssertionFailure()
                           << "the tray never measured; the module saw last: " << (seen.empty() ? "nothing" : seen);
            if (!start || !now)
                return failure << "; the manual clock did not answer";
            return failure << "; " << seconds(*now - *start) << " of instrument time passed, the clock "
                   << (steady_clock::now() - moved > 2 * kLook
                           ? "standing still for the last " +
                                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(steady_clock::now() - moved)
                                                    .count()) +
                                 " s"
                           : std::string("still moving"));
        }
    }
}

// The tubes the data folder's registry marks unwashed, as the program keeps them: "<tray>: <sample>"
// for each instrument.
std::vector<std::wstring> unwashedMarks() {
    const std::wstring root = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Unwashed Tubes";
    const auto subKeys = [](const std::wstring& path) {
        std::vector<std::wstring> names;
        reg::UniqueKey key;
        if (reg::openKey(reg::kLocalMachine, path, reg::kKeyRead, key.out()) != reg::kSuccess)
            return names;
        std::wstring name;
        for (std::uint32_t i = 0; reg::enumKey(key.get(), i, &name) == reg::kSuccess; ++i)
            names.push_back(path + L"\\" + name);
        return names;
    };
    std::vector<std::wstring> marks;
    for (const std::wstring& type : subKeys(root))
        for (const std::wstring& instrument : subKeys(type)) {
            reg::UniqueKey key;
            if (reg::openKey(reg::kLocalMachine, instrument, reg::kKeyRead, key.out()) != reg::kSuccess)
                continue;
            std::wstring tray, sample;
            for (std::uint32_t i = 0; reg::enumValue(key.get(), i, &tray) == reg::kSuccess; ++i)
                if (reg::readString(reg::kLocalMachine, instrument, tray, &sample) == reg::kSuccess)
                    marks.push_back(tray + L": " + sample);
        }
    return marks;
}

// Until the registry marks a tube unwashed or `by` comes.
bool waitForMark(std::chrono::steady_clock::time_point by) {
    while (unwashedMarks().empty()) {
        if (std::chrono::steady_clock::now() >= by)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

class FamilySessionEndTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilySessionEndTest, ATrayEndedWithTheSessionStoresTheRecordOfItsAbort) {
    const FamilyCase& c = GetParam();
    const fs::path home = makeFamilyHome(c.module);
    ASSERT_FALSE(home.empty()) << "the data folder was not made";
    // The simulated instruments run on the program's manual clock: their start-up and the way to a
    // measuring tray take minutes of instrument time, which the clock runs through as fast as the
    // program's threads let it.
    const fs::path clock = home / kClockSocket;
    std::vector<std::string> environment{"ORVANTA_HOME=" + home.string(),
                                         std::string("ORVANTA_SESSION_FAMILY_GROUP=") + c.group,
                                         "ORVANTA_MANUAL_CLOCK=" + clock.string()};
    {
        VirtualDisplay display;
        if (c.cut == Cut::Wash)
            environment.push_back("ORVANTA_SESSION_CUT=wash");
        if (c.ending == Ending::Exit || c.ending == Ending::CloseBox)
            environment.push_back(std::string("ORVANTA_SESSION_END_BY=") + (c.ending == Ending::Exit ? "exit" : "close"));
        if (c.ending == Ending::LostDisplay) {
            display = startVirtualDisplay();
            ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
            environment.insert(environment.end(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name});
        } else {
            environment.push_back("QT_QPA_PLATFORM=offscreen");
        }
        const auto by =
            std::chrono::steady_clock::now() + (c.cut == Cut::Wash ? kWashCaseDeadline : kFamilyCaseDeadline);
        const auto left = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(by - std::chrono::steady_clock::now());
        };
        ProgramRun run(outputFolder() / "orvanta", environment);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForFile(home, kClockSocket, run, left())) << "the program's manual clock did not come";
        ASSERT_TRUE(clockCommand(clock, "run").starts_with("ok")) << "the manual clock did not answer";
        ASSERT_TRUE(waitForFamilyTray(home, clock, run, by - kDeadline / 4));
        // Time stands still while the session is ended, so that the tray is still measuring (or
        // washing) when the program comes to abort it; the abort's exchanges with the instrument then
        // need it to run. The module stops it itself as the wash begins.
        if (c.cut == Cut::Wash)
            ASSERT_TRUE(waitForFile(home, "tray-washing", run, left() - kDeadline / 4)) << "the tray never washed";
        else
            ASSERT_TRUE(clockCommand(clock, "stop").starts_with("ok"));
        if (c.ending == Ending::LostDisplay)
            ASSERT_TRUE(display.server->signal(SIGKILL));
        else if (c.ending == Ending::Exit || c.ending == Ending::CloseBox)
            std::ofstream(home / "end-now") << "1\n";
        else
            ASSERT_TRUE(run.signal(c.ending == Ending::Sigterm ? SIGTERM : SIGHUP));
        // The mark is set before the abort reaches the instrument: the wash has not gone on meanwhile.
        if (c.cut == Cut::Wash) {
            EXPECT_TRUE(waitForMark(std::chrono::steady_clock::now() + kDeadline / 2))
                << "the tube whose wash was cut off is not marked";
        }
        clockCommand(clock, "run"); // no answer once the program has ended
        const auto end = endOf(run, std::max(left(), kDeadline / 4));
        if (c.ending == Ending::LostDisplay)
            EXPECT_EQ(end, 1) << "not the end of a lost display";
        else
            EXPECT_EQ(end, 0) << "not an orderly end";
    }
    const auto reasons = storedReasons(home / "common/HalvexInstrument/Orvanta/2.0/samples.mdb");
    const auto matches = [&](const std::wstring& reason) {
        return reason.starts_with(c.reason) && (!c.namesSamples || reason.find(L"(SESSION-") != std::wstring::npos) &&
               (c.cut != Cut::Wash || reason.find(L"the wash after it was cut off") != std::wstring::npos);
    };
    EXPECT_EQ(std::count_if(reasons.begin(), reasons.end(), matches), 1)
        << "the abort was not stored once: " << testing::PrintToString(reasons);
    if (c.ending == Ending::Exit || c.ending == Ending::CloseBox) {
        std::ifstream file(home / "asked");
        std::string asked;
        std::getline(file, asked);
        EXPECT_TRUE(asked.starts_with("Closing ORVANTA will abort the running or paused trays")) << asked;
    }
    if (c.cut == Cut::Wash) {
        // The next start shows the tube unwashed, without a tray run.
        const std::wstring sample = c.namesSamples ? L"1 (SESSION-1)" : L"1";
        std::string washed;
        std::getline(std::ifstream(home / "washing-sample"), washed);
        EXPECT_EQ(unwashedMarks(), std::vector<std::wstring>{L"Tray 1: " + sample})
            << "the module stopped the clock at the wash of " << washed;
        fs::remove(clock); // left by a program whose display went
        ProgramRun next(outputFolder() / "orvanta", {environment[0], environment[1], environment[2],
                                                     "ORVANTA_SESSION_MARKS=1", "QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(next.started());
        ASSERT_TRUE(waitForFile(home, kClockSocket, next)) << "the program's manual clock did not come";
        ASSERT_TRUE(clockCommand(clock, "run").starts_with("ok")) << "the manual clock did not answer";
        ASSERT_TRUE(waitForFile(home, "tube-mark", next)) << "the instrument never came";
        ASSERT_TRUE(next.signal(SIGTERM));
        EXPECT_EQ(endOf(next), 0);
        std::ifstream file(home / "tube-mark");
        std::string shown;
        std::getline(file, shown);
        EXPECT_EQ(shown, "Tube not washed: " + std::string(sample.begin(), sample.end()));
    }
    fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilySessionEndTest, ::testing::ValuesIn(kFamilyCases),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

} // namespace
