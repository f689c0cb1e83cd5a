// A first user's tray from start to stored results and the sample-run report, printed to a PDF file
// and read back, driven as a user drives it: the built program on a virtual X display, a data folder
// made by orvanta-init, and nothing but X mouse clicks and key presses (the XTest extension, as a
// keyboard and a mouse give them, sent by the test itself) delivered to its windows. The simulated instruments run on the program's manual clock, which the test lets run
// freely while it waits for them, so minutes of instrument time take seconds, and holds while the
// user works in the windows. Only the family's own instrument module is registered. Every step leaves a screenshot in a folder of the run's own
// in the build's artifacts folder (and a failed one the program's output and its threads' stacks).
// Nothing depends on how fast the machine is: each step waits for what the user would see, and the
// limits in real time are only there to end a hung run.
// A second journey, once per language, opens every simulated group's window and the report's windows
// without running a tray, so that the pictures show each window in English, Russian and French.

#include "ModuleHome.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace programrun;

namespace {

using namespace std::chrono_literals;

// Instrument time within which a tray of three samples has long been measured.
constexpr std::chrono::milliseconds kTrayInstrumentTime = 4h;
// Instrument time within which the search has long handed over every simulated group: the TLX62's
// exchanges with its emulators take seconds of it, the other families' next to none.
constexpr std::chrono::milliseconds kSearchInstrumentTime = 4h;

// Whatever a command prints; empty when it could not run.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        ::pclose(pipe);
    }
    return text;
}

// A picture as a PNG file: 8-bit RGB rows, each after its filter byte (0: unfiltered), quickly
// compressed (a step's screenshot is looked at by a person, seldom, and written on every step).
bool writePng(const fs::path& file, int width, int height, const std::vector<unsigned char>& rows) {
    uLongf size = compressBound(uLong(rows.size()));
    const auto packed = std::make_unique_for_overwrite<unsigned char[]>(size);
    if (compress2(packed.get(), &size, rows.data(), uLong(rows.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    std::ofstream out(file, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    auto big = [](std::uint32_t value) {
        return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    };
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string typed = type + data;
        const auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
        out << big(std::uint32_t(data.size())) << typed << big(std::uint32_t(crc));
    };
    // 8 bits a channel, RGB, no interlace.
    chunk("IHDR", big(std::uint32_t(width)) + big(std::uint32_t(height)) + std::string("\x08\x02\x00\x00\x00", 5));
    chunk("IDAT", std::string(packed.get(), packed.get() + size));
    chunk("IEND", "");
    return bool(out);
}

// The simulated groups of the set-up.
const char* const kGroups[] = {"sCOM1", "sLX41", "sLX42", "sLX40", "sMiniLX"};
// The instrument module of the set-up that belongs to no family: a family's journey keeps it.
constexpr wchar_t kEveryInstallationsModule[] = L"vicompare";
// The file in the data folder to which the program writes each group its search hands over
// (ORVANTA_TEST_SEARCH_LOG).
constexpr char kSearchLog[] = "search.log";

// The texts by which the user finds the windows, in the language the program runs in: ORVANTA_LANG,
// and the captions of the dialogs the journeys wait for (extended regular expressions, matched
// regardless of case).
struct Language {
    const char* name;
    const char* logIn;
    const char* viewInstrument;
    const char* chooseAnalysis;
    const char* configuration;
    const char* saveConfiguration;
    // Choose Analysis lists the packages, and the analyses in them, by their names in the language:
    // the row of the package of reports, and that of the sample-run report once the package is open.
    int reportsRow, sampleRunRow;
    // Light pixels of the text of each group window's caption ("LX41 : sLX41"), active, in the order
    // of kGroups: which group opened. They differ by two or more; the windows' widths, and so where
    // their captions' text falls on the pixels, depend on the language.
    int captionText[std::size(kGroups)];
    // Where Log In's password field begins, right of its label.
    int passwordFieldX;
    // The print dialog's caption.
    const char* print;
};

const Language kEnglish{"en", "Log In", "View Instrument Group", "Choose Analysis",
                        "TLX Analysis Configuration", "Save Configuration", 48, 100,
                        {202, 162, 176, 174, 225}, 105, "Print"};
const Language kLanguages[] = {
    kEnglish,
    {"ru", "Вход в систему", "Просмотр группы приборов", "Выбор анализа", "Конфигурация анализа TLX",
     "Сохранить конфигурацию", 35, 48, {202, 163, 165, 175, 225}, 122, "Печать"},
    {"fr", "Connexion", "Afficher un groupe d'instruments", "Choisir une analyse",
     "Configuration de l'analyse TLX", "Enregistrer la configuration", 48, 74, {202, 162, 176, 174, 225}, 140,
     "Imprimer"},
};

// What one family's journey does its own way; the rest of the journey is the same for every family.
// Places are on the screen, where the group window opens at the frame's top left.
struct Family {
    const char* name;
    // Its instrument module, the only one besides those every installation loads that the journey's
    // data folder keeps: the other families' simulated groups would only poll beside it.
    const wchar_t* module;
    // The group's name, typed into View Instrument's list.
    const char* group;
    // Where a click in a line of the tray's list goes across, and where a line's Sample ID begins
    // right of the position number. Where the lines are, and how high, follows the frame's height and
    // the icons of the instruments' state: the journey finds them on the screen.
    int lineX, idX;
    // Keys that give the line its measurement and a sample ID: those before the ID is typed, and those
    // after, which leave the next line focused.
    const char* beforeId;
    const char* afterId;
    // The Run button, its height below the top of the tray's first line, and whether Run asks which
    // trays to run.
    int runX, runBelowFirstLine;
    bool asksForTrays;
    // A row's average viscosity as the report prints it, to four significant figures.
    const char* printedViscosity;
};

// TLX62: the ID first (F2 edits the line, Enter keeps it), then F5 opens the line's menu and 3 chooses
// the diesel fuel method. TLX-41: the same, and 1 is "Measure Kinematic Viscosity". MiniLX: an ID on
// an empty line sets the polymer measurement (and opens its editor), so the line takes "Measure
// Kinematic Viscosity" (F5, 4) first and then the ID; its one tray runs without being asked for.
const Family kFamilies[] = {
    {"TLX62", L"TLX60GUI", "sCOM1", 130, 149, "F2", "Return F5 3 Down", 180, 313, true, "2.998"},
    {"TLX41", L"LX41", "sLX41", 300, 278, "F2", "Return F5 1 Down", 284, 313, true, "3.001"},
    {"MiniLX", L"MiniLX", "sMiniLX", 300, 278, "F5 4 F2", "Return Down", 284, 313, false, "3.000"},
};

// The whole screen's picture through memory shared with the X server: the server writes it there, and
// none of its 5 MB goes through the connection. take() gives null where the server shares no memory.
class ScreenCopy {
public:
    explicit ScreenCopy(Display* display) : m_display(display) {
        if (!XShmQueryExtension(display))
            return;
        const int screen = DefaultScreen(display);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap,
                                  nullptr, &m_segment, unsigned(DisplayWidth(display, screen)),
                                  unsigned(DisplayHeight(display, screen)));
        if (!m_image)
            return;
        m_segment.shmid = ::shmget(IPC_PRIVATE, std::size_t(m_image->bytes_per_line) * std::size_t(m_image->height),
                                   IPC_CREAT | 0600);
        if (m_segment.shmid < 0)
            return;
        void* const address = ::shmat(m_segment.shmid, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) {
            m_segment.shmaddr = m_image->data = static_cast<char*>(address);
            m_segment.readOnly = False;
            m_attached = XShmAttach(display, &m_segment);
            XSync(display, False);
        }
        // The segment goes with the last process that holds it, however the test ends.
        ::shmctl(m_segment.shmid, IPC_RMID, nullptr);
    }
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;
    ~ScreenCopy() {
        if (m_attached) {
            XShmDetach(m_display, &m_segment);
            XSync(m_display, False);
        }
        if (m_segment.shmaddr)
            ::shmdt(m_segment.shmaddr);
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
    }

    XImage* take() {
        return m_attached && XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, 0, 0, AllPlanes) ? m_image
                                                                                                            : nullptr;
    }

private:
    Display* const m_display;
    XShmSegmentInfo m_segment{};
    XImage* m_image = nullptr;
    bool m_attached = false;
};

// What both journeys do: a data folder and a virtual display of the run's own, the program started on
// them in a language, and the steps every journey takes.
class JourneyTest : public ::testing::Test {
protected:
    // The data folder, made by orvanta-init in the language, and the screenshots' folder, named after
    // the run. With a family's module, the data folder registers no other family's.
    void prepare(const std::string& run, const Language& language, const wchar_t* familyModule = nullptr) {
        m_language = &language;
        std::string pattern = (fs::temp_directory_path() / "orvanta-journey-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        // The run's screenshots apart from those of runs beside it or before it.
        char started[32];
        const std::time_t now = std::time(nullptr);
        std::strftime(started, sizeof started, "%Y%m%d-%H%M%S", std::gmtime(&now));
        m_artifacts = fs::path(ORVANTA_ARTIFACT_DIR) / "user-journey" /
                      (std::string(started) + "-" + std::to_string(::getpid()) + "-" + run);
        fs::create_directories(m_artifacts);
        std::printf("screenshots in %s\n", m_artifacts.c_str());
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        ASSERT_FALSE(m_display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", m_display.c_str(), 1);
        const std::string init = "printf 'journey-pass\\n' | ORVANTA_LANG=" + std::string(language.name) +
                                 " ORVANTA_HOME='" + m_home.string() + "' '" +
                                 (outputFolder() / "orvanta-init").string() + "' --user Manager";
        ASSERT_EQ(std::system(init.c_str()), 0) << "orvanta-init failed";
        if (familyModule) {
            ASSERT_TRUE(keepOnlyModules(m_home, {familyModule, kEveryInstallationsModule}));
        }
    }

    void startDisplay() {
        VirtualDisplay display = startVirtualDisplay();
        m_x = std::move(display.server);
        m_display = display.name;
        // A request the server refuses (a window gone) fails that look, not the whole run.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!m_display.empty())
            m_screen.reset(XOpenDisplay(m_display.c_str()));
        Display* const connection = m_screen.get();
        if (!connection)
            return;
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(connection, &event, &error, &major, &minor)) << "the display has no XTest";
        m_netWmName = XInternAtom(connection, "_NET_WM_NAME", False);
        // A window of the program's mapped, unmapped, moved or made wakes a wait at once.
        XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    }

    void TearDown() override {
        if (HasFailure() && m_x)
            screenshot("failed");
        if (HasFailure() && m_program && m_program->started())
            std::ofstream(m_artifacts / "program-threads.txt") << m_program->threadStacks();
        m_program.reset();
        m_pictures.clear();
        m_screenCopy.reset();
        m_screen.reset();
        m_x.reset();
        fs::remove_all(m_home);
    }

    // Looks until the condition holds: again as soon as the display reports a window mapped,
    // unmapped, moved or made (the test's connection hears of the root window's children), and at
    // least every kLookInterval, since a change of the picture reports nothing. False when it still
    // does not hold at the end of the time given.
    bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds within = kDeadline) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            if (holds())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            awaitDisplay(std::min(left, kLookInterval));
        }
    }
    // Until the display reports something, or the time passes.
    void awaitDisplay(std::chrono::milliseconds timeout) {
        Display* const display = m_screen.get();
        if (!display) {
            std::this_thread::sleep_for(timeout);
            return;
        }
        if (XPending(display) == 0) {
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            ::poll(&readable, 1, int(timeout.count()));
        }
        XEvent event;
        while (XPending(display) > 0)
            XNextEvent(display, &event);
    }

    // The program's windows: the root window's children (there is no window manager), bottom first.
    std::vector<Window> topWindows() {
        Display* const display = m_screen.get();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!display || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return {};
        std::vector<Window> windows(children, children + count);
        if (children)
            XFree(children);
        return windows;
    }
    bool shown(Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_screen.get(), window, &attributes) && attributes.map_state == IsViewable;
    }
    // The first shown window whose caption matches the pattern; 0 when there is none.
    Window findWindow(const std::string& pattern) {
        const std::regex caption(pattern, std::regex::extended | std::regex::icase);
        for (const Window window : topWindows())
            if (std::regex_search(windowName(window), caption) && shown(window))
                return window;
        return 0;
    }
    // A window's caption as UTF-8: the one a window manager shows, else its plain name.
    std::string windowName(Window window) {
        Display* const display = m_screen.get();
        for (const Atom property : {m_netWmName, Atom(XA_WM_NAME)}) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                                   &after, &data) != Success)
                return {};
            std::string name = data && format == 8 ? std::string(reinterpret_cast<const char*>(data), items) : "";
            if (data)
                XFree(data);
            if (type != None)
                return name;
        }
        return {};
    }
    // Until a visible window's caption matches the pattern; 0 when none came.
    Window waitForWindow(const std::string& pattern) {
        Window found = 0;
        waitUntil([&] { return (found = findWindow(pattern)) != 0; });
        if (!found) {
            // What there was instead, for the failure's message.
            std::string captions;
            for (const Window window : topWindows())
                if (shown(window))
                    captions += " '" + windowName(window) + "'";
            std::printf("no window's caption matches %s; the windows shown:%s\n", pattern.c_str(), captions.c_str());
        }
        return found;
    }

    // The mouse there, and a click of its left button. The server takes the events in order: the
    // press comes where the pointer has gone.
    void click(int x, int y) {
        Display* const display = m_screen.get();
        if (!display)
            return;
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(kClickHeld);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    // Keys by their X names, a stroke each, "+" joining a modifier to the key it holds ("ctrl+a");
    // they go to whichever window has the keyboard, one after the other at a quick user's pace,
    // without waiting for the program to have taken the one before.
    void keys(const std::string& names) {
        std::istringstream strokes(names);
        for (std::string stroke; strokes >> stroke;) {
            std::vector<KeyCode> held;
            for (std::size_t begin = 0, end = 0; begin <= stroke.size(); begin = end + 1) {
                end = std::min(stroke.find('+', begin), stroke.size());
                std::string name = stroke.substr(begin, end - begin);
                for (const auto& [shortName, keysym] :
                     {std::pair{"ctrl", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}, {"super", "Super_L"}})
                    if (name == shortName)
                        name = keysym;
                const KeySym keysym = XStringToKeysym(name.c_str());
                const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(m_screen.get(), keysym);
                ASSERT_NE(code, 0) << "no key gives " << name;
                held.push_back(code);
            }
            strike(held, kKeyPace);
        }
    }
    // Text, a character a stroke (Shift held for those on a key's upper level), faster than keys.
    void type(const std::string& text) {
        Display* const display = m_screen.get();
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        for (std::size_t at = 0; at < text.size();) {
            // The character's code point, from its UTF-8 bytes; the Latin-1 ones are their own keysyms.
            const unsigned char lead = static_cast<unsigned char>(text[at]);
            const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
            char32_t point = length == 1 ? lead : lead & (0x3f >> (length - 1));
            for (int i = 1; i < length && at + std::size_t(i) < text.size(); ++i)
                point = (point << 6) | (static_cast<unsigned char>(text[at + std::size_t(i)]) & 0x3f);
            at += std::size_t(length);
            const KeySym keysym = point < 0x100 ? KeySym(point) : KeySym(0x01000000 | point);
            const KeyCode code = XKeysymToKeycode(display, keysym);
            ASSERT_NE(code, 0) << "no key types U+" << std::hex << std::uint32_t(point);
            if (XkbKeycodeToKeysym(display, code, 0, 0) == keysym)
                strike({code}, kTypePace);
            else
                strike({shift, code}, kTypePace);
        }
    }
    // The keys pressed in order and released in reverse, within the time of a stroke.
    void strike(const std::vector<KeyCode>& held, std::chrono::milliseconds stroke) {
        Display* const display = m_screen.get();
        for (const KeyCode code : held)
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(stroke / 2);
        for (auto code = held.rbegin(); code != held.rend(); ++code)
            XTestFakeKeyEvent(display, *code, False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(stroke / 2);
    }
    // A menu of the frame's bar by a click on its title, and an item by its underlined letter.
    void chooseFromMenu(int x, const std::string& key) {
        click(x, 8);
        keys(key);
    }

    // A window's top left corner on the screen, so that clicks follow its placement.
    std::pair<int, int> origin(Window window) {
        Display* const display = m_screen.get();
        int x = 0, y = 0;
        Window child = 0;
        if (display && window != 0)
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }
    void clickIn(Window window, int x, int y) {
        int left = 0, top = 0;
        std::tie(left, top) = origin(window);
        click(left + x, top + y);
    }
    // Until the button of a window whose caption is at x, y shows it: a window may be found before it
    // shows on the screen, and clicks on it then reach what lies below. False when it never showed.
    bool waitForButton(Window window, int x, int y) {
        return waitUntil([&] {
            int left = 0, top = 0;
            std::tie(left, top) = origin(window);
            return textPixels(left + x - 12, top + y - 6, 24, 12) > 10;
        });
    }

    // Each step's screenshot, and when it came, so that a slow step shows in the test's output.
    void screenshot(const std::string& step) {
        std::printf("%6lld ms %s\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - m_began).count()),
                    step.c_str());
        std::fflush(stdout);
        Display* const display = m_screen.get();
        if (!display)
            return;
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        if (!m_screenCopy)
            m_screenCopy = std::make_unique<ScreenCopy>(display);
        std::vector<unsigned char> picture;
        if (XImage* const shared = m_screenCopy->take()) {
            picture = rgb(*shared, true);
        } else if (const Image image = grab(0, 0, width, height)) {
            picture = rgb(*image, true);
        } else {
            return;
        }
        // Written beside the journey's next steps; the run waits for every file at its end.
        m_pictures.push_back(std::async(std::launch::async, [file = m_artifacts / (step + ".png"), width, height,
                                                             picture = std::move(picture)] {
            writePng(file, width, height, picture);
        }));
    }

    struct Pixel {
        double r, g, b; // 0 to 1
        // Luma as the pictures' light and dark limits were set on: the captions' pixel counts hang on it.
        double intensity() const { return 0.212656 * r + 0.715158 * g + 0.072186 * b; }
        // Blue rather than grey: the splash's, an active caption's and a selected row's colour, never
        // the frame's or a dialog's.
        bool blue() const { return b - r > 0.15; }
    };
    // A part of the screen as the X server holds it, row by row; empty when it could not be had (a
    // part beyond the screen's edges). Read in the test's own connection: a look costs no process.
    std::vector<Pixel> screen(int x, int y, int width, int height) {
        const Image image = grab(x, y, width, height);
        if (!image)
            return {};
        const std::vector<unsigned char> bytes = rgb(*image);
        std::vector<Pixel> pixels(std::size_t(width * height));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {bytes[3 * i] / 255.0, bytes[3 * i + 1] / 255.0, bytes[3 * i + 2] / 255.0};
        return pixels;
    }
    // An image's pixels as 8-bit RGB, row by row; for a PNG file, each row after a 0 (its filter).
    // The server's usual 32-bit pixels in this machine's byte order are read as they lie; others pixel
    // by pixel.
    static std::vector<unsigned char> rgb(XImage& image, bool pngRows = false) {
        const std::size_t rowSize = std::size_t(image.width) * 3 + (pngRows ? 1 : 0);
        std::vector<unsigned char> bytes(rowSize * std::size_t(image.height));
        const bool plain = image.bits_per_pixel == 32 && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
                           image.blue_mask == 0xff && (image.byte_order == LSBFirst) == (std::endian::native == std::endian::little);
        for (int row = 0; row < image.height; ++row) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(image.data + std::ptrdiff_t(row) * image.bytes_per_line);
            unsigned char* out = bytes.data() + rowSize * std::size_t(row) + (pngRows ? 1 : 0);
            for (int column = 0; column < image.width; ++column, out += 3) {
                if (plain) {
                    const std::uint32_t pixel = line[column];
                    out[0] = static_cast<unsigned char>(pixel >> 16);
                    out[1] = static_cast<unsigned char>(pixel >> 8);
                    out[2] = static_cast<unsigned char>(pixel);
                    continue;
                }
                const unsigned long pixel = XGetPixel(&image, column, row);
                const unsigned long masks[] = {image.red_mask, image.green_mask, image.blue_mask};
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<unsigned char>(channel(pixel, masks[c]) * 255 + 0.5);
            }
        }
        return bytes;
    }
    struct DestroyImage {
        void operator()(XImage* image) const { XDestroyImage(image); }
    };
    using Image = std::unique_ptr<XImage, DestroyImage>;
    Image grab(int x, int y, int width, int height) {
        Display* const display = m_screen.get();
        if (!display || x < 0 || y < 0 || width <= 0 || height <= 0 ||
            x + width > DisplayWidth(display, DefaultScreen(display)) ||
            y + height > DisplayHeight(display, DefaultScreen(display)))
            return nullptr;
        return Image(XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height),
                               AllPlanes, ZPixmap));
    }
    // A colour's share of a pixel, 0 to 1.
    static double channel(unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0.0;
        while (!(mask & 1)) {
            mask >>= 1;
            pixel >>= 1;
        }
        return double(pixel & mask) / double(mask);
    }

    // How many pixels of a part of the screen pass a test; -1 when the part could not be had.
    int pixels(int x, int y, int width, int height, const std::function<bool(const Pixel&)>& test) {
        const std::vector<Pixel> part = screen(x, y, width, height);
        if (part.empty())
            return -1;
        return int(std::count_if(part.begin(), part.end(), test));
    }
    int bluePixels(int x, int y, int width, int height) {
        return pixels(x, y, width, height, [](const Pixel& pixel) { return pixel.blue(); });
    }
    // Dark as text is on a white or grey ground.
    int textPixels(int x, int y, int width, int height) {
        return pixels(x, y, width, height, [](const Pixel& pixel) { return pixel.intensity() < 0.4; });
    }
    // Light, as a white field or a caption's text.
    int lightPixels(int x, int y, int width, int height, double above) {
        return pixels(x, y, width, height, [&](const Pixel& pixel) { return pixel.intensity() > above; });
    }

    // How many characters a password field shows: the most runs of dark pixels along a row of a part of
    // the screen, its bullets (a run of a pixel or two is the text cursor).
    int bulletsShown(int x, int y, int width, int height) {
        const std::vector<Pixel> field = screen(x, y, width, height);
        if (field.empty())
            return -1;
        int most = 0;
        for (int row = 0; row < height; ++row) {
            int runs = 0, dark = 0;
            for (int column = 0; column <= width; ++column) {
                if (column < width && field[std::size_t(row * width + column)].intensity() < 0.4) {
                    ++dark;
                    continue;
                }
                runs += dark >= 3;
                dark = 0;
            }
            most = std::max(most, runs);
        }
        return most;
    }

    // The first row of the screen, in a column at x from y down for height rows, from which the column
    // is white for ten rows (a list's line that shows nothing there); -1 when there is none.
    int whiteFrom(int x, int y, int height) {
        const std::vector<Pixel> column = screen(x, y, 1, height);
        for (int row = 0, white = 0; row < int(column.size()); ++row) {
            const Pixel& pixel = column[std::size_t(row)];
            white = std::min({pixel.r, pixel.g, pixel.b}) > 0.999 ? white + 1 : 0;
            if (white == 10)
                return y + row - 9;
        }
        return -1;
    }

    // The first and the last row of the screen's first band of rows, in a part of it, that are blue
    // across (a selected list line); nullopt when there is none.
    std::optional<std::pair<int, int>> blueRows(int x, int y, int width, int height) {
        const std::vector<Pixel> part = screen(x, y, width, height);
        int first = -1;
        for (int row = 0; row < int(part.size()) / width; ++row) {
            const auto begin = part.begin() + row * width;
            const bool blue = std::count_if(begin, begin + width, [](const Pixel& pixel) { return pixel.blue(); }) * 10 > width * 9;
            if (blue && first < 0)
                first = row;
            if (!blue && first >= 0)
                return std::pair{y + first, y + row - 1};
        }
        return std::nullopt;
    }

    // Until the window has the keyboard (the X input focus), so that the keys typed next are its own
    // as they would be a user's; false when it never came.
    bool waitForFocus(Window window) {
        return waitUntil([&] {
            Window focused = 0;
            int revertTo = 0;
            XGetInputFocus(m_screen.get(), &focused, &revertTo);
            return focused == window;
        });
    }

    // Until no visible window has the name: a dialog that was closed has gone before the next opens.
    void waitUntilGone(const std::string& name) {
        waitUntil([&] { return findWindow(name) == 0; });
    }

    // The text of a PDF file once it holds the words; what it held at the deadline otherwise. The file
    // is read again only when it has changed.
    std::string waitForPdfText(const fs::path& pdf, const std::string& words) {
        std::string text;
        std::pair<std::uintmax_t, fs::file_time_type> read{};
        waitUntil([&] {
            std::error_code error;
            const std::pair now{fs::file_size(pdf, error), fs::last_write_time(pdf, error)};
            if (error || now.first == 0 || now == read)
                return false;
            read = now;
            text = output("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
            return text.find(words) != std::string::npos;
        });
        return text;
    }

    // One command to the program's manual clock; its answer.
    std::string clock(const std::string& command) { return clockCommand(m_home / "clock.sock", command); }

    // The clock moves from deadline to deadline as fast as the program's threads let it, or stands
    // still.
    void runClock() { ASSERT_TRUE(clock("run").starts_with("ok")) << "the manual clock did not run"; }
    void holdClock() { ASSERT_TRUE(clock("stop").starts_with("ok")) << "the manual clock did not stop"; }

    // The program's virtual time in milliseconds; -1 when the clock does not answer.
    long long clockTime() {
        const std::string answer = clock("now");
        return answer.starts_with("ok ") ? std::atoll(answer.c_str() + 3) : -1;
    }

    // Looks at the condition until it holds, as often as the machine lets the program answer. However
    // slow the machine, the instruments take the same instrument time; the windows, which show what
    // they did, take real time, and a clock that runs freely can pass hours of instrument time before
    // a busy machine has painted the minute that mattered. False once the clock has run the limit
    // past its time when the wait began and the windows have then had the whole deadline, or once the
    // clock has stood still for the whole deadline (a hung program).
    bool waitInInstrumentTime(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
        const long long began = clockTime();
        long long seen = began;
        auto moved = std::chrono::steady_clock::now();
        while (!holds()) {
            const long long now = clockTime();
            if (now != seen) {
                seen = now;
                moved = std::chrono::steady_clock::now();
            }
            if (now < 0 || std::chrono::steady_clock::now() - moved > kDeadline)
                return holds();
            if (now - began > limit.count())
                return waitUntil(holds);
            std::this_thread::sleep_for(kInstrumentLookInterval);
        }
        return true;
    }

    // Instrument time runs until the search has handed the groups over, and then stands still while
    // the user works in the windows, as for a quick user. A clock that ran on would only make the
    // instruments poll: each poll's news for the windows would queue before the user's clicks and keys
    // faster than the windows could take it, minutes of instrument time each second.
    void searchThenHold(const std::vector<std::string>& groups) {
        for (const std::string& group : groups)
            ASSERT_NO_FATAL_FAILURE(waitForGroup(group));
        ASSERT_NO_FATAL_FAILURE(holdClock());
    }

    // Until the search has handed the group over to the program ("<ms> group <type> <port>" in its
    // log); the instruments set the search's pace.
    void waitForGroup(const std::string& group) {
        auto found = [&] {
            std::ifstream log(m_home / kSearchLog);
            for (std::string line; std::getline(log, line);)
                if (line.find(" group ") != std::string::npos && line.ends_with(" " + group))
                    return true;
            return false;
        };
        ASSERT_TRUE(waitInInstrumentTime(found, kSearchInstrumentTime))
            << "the search did not hand " << group << " over after " << (clockTime() - m_clockRan) / 1000
            << " s of instrument time";
    }

    // The stored samples, read as a report would read them.
    std::vector<std::string> storedSamples() {
        std::vector<std::string> ids;
        sqlite3* db = nullptr;
        const fs::path file = m_home / "common/HalvexInstrument/Orvanta/2.0/samples.mdb";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* query = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT Description, [Average Viscosity] FROM Samples", -1, &query, nullptr) == SQLITE_OK) {
                while (sqlite3_step(query) == SQLITE_ROW) {
                    std::string row;
                    for (int c = 0; c < sqlite3_column_count(query); ++c)
                        if (const unsigned char* text = sqlite3_column_text(query, c))
                            row += std::string(reinterpret_cast<const char*>(text)) + "|";
                    ids.push_back(row);
                }
            }
            sqlite3_finalize(query);
        }
        sqlite3_close(db);
        return ids;
    }

    // The program on the display in the journey's language, its splash seen and sent away, and its
    // manual clock running freely.
    void start() {
        m_program = std::make_unique<ProgramRun>(
            outputFolder() / "orvanta",
            std::vector<std::string>{"ORVANTA_HOME=" + m_home.string(), "DISPLAY=" + m_display, "QT_QPA_PLATFORM=xcb",
                                     "ORVANTA_MANUAL_CLOCK=" + (m_home / "clock.sock").string(), "LC_NUMERIC=C",
                                     "ORVANTA_TEST_SEARCH_LOG=" + (m_home / kSearchLog).string(),
                                     "ORVANTA_LANG=" + std::string(m_language->name)},
            std::vector<std::string>{}, m_artifacts / "program-output.txt");
        ASSERT_TRUE(m_program->started());
        m_frame = waitForWindow("^ORVANTA II");
        ASSERT_NE(m_frame, 0u) << "the main window did not come";
        // The splash comes once the frame has its first picture and shows, painted, above it for 3 s
        // (a part of its dark lower left corner is looked at); a click on it sends it away. Until its
        // window has been there, its absence says nothing. On a busy machine it may come and go
        // between two looks: only a splash window that stays unpainted fails.
        screenshot("00-splash");
        auto splashThere = [&] { return findWindow("^ORVANTA$") != 0; };
        bool splashSeen = false, splashFound = false;
        waitUntil(
            [&] {
                const bool there = splashThere();
                splashFound = splashFound || there;
                return (splashSeen = bluePixels(440, 615, 20, 20) == 400) || (splashFound && !there);
            },
            kSplashWait);
        EXPECT_TRUE(splashSeen || !splashThere()) << "the splash's window is there, unpainted";
        std::printf("the splash was %s\n", splashSeen    ? "seen"
                                            : splashFound ? "gone before it was looked at"
                                                          : "not found: it came and went between two looks");
        click(640, 600);
        EXPECT_TRUE(waitUntil([&] { return bluePixels(440, 615, 20, 20) == 0; })) << "the splash stayed";
        ASSERT_TRUE(waitForFile(m_home, "clock.sock", *m_program));
        ASSERT_NO_FATAL_FAILURE(runClock());
        m_clockRan = clockTime();
        screenshot("01-started");
    }

    // Main > Log In..., the first user's password, Enter. Without a window manager nothing has the
    // keyboard until a window is clicked; the menus take it when they open. The menu's items are
    // clicked where they are: their letters differ from language to language.
    void logIn() {
        chooseFromMainMenu(kLogInItem);
        const Window login = waitForWindow(title(m_language->logIn));
        ASSERT_NE(login, 0u) << "Log In did not open";
        // The password field, below the user's name, once the dialog shows it (a white box) and has
        // the keyboard; OK once the field shows every character typed.
        int left = 0, top = 0;
        std::tie(left, top) = origin(login);
        // Inside the field's frame, where its characters show.
        const int fieldX = left + m_language->passwordFieldX + 3, fieldY = top + 44, fieldWidth = 134, fieldHeight = 14;
        auto fieldShown = [&] { return lightPixels(fieldX, fieldY, fieldWidth, fieldHeight, 0.9) > fieldWidth * fieldHeight * 9 / 10; };
        ASSERT_TRUE(waitUntil(fieldShown)) << "Log In never showed its password field";
        clickIn(login, 190, 50);
        ASSERT_TRUE(waitForFocus(login)) << "Log In never had the keyboard";
        const std::string password = "journey-pass";
        type(password);
        auto typed = [&] { return bulletsShown(fieldX, fieldY, fieldWidth, fieldHeight); };
        waitUntil([&] { return typed() == int(password.size()); });
        screenshot("02-login");
        ASSERT_EQ(typed(), int(password.size())) << "the password field does not show the password typed";
        keys("Return");
        ASSERT_NE(waitForWindow("^ORVANTA II \\(Manager"), 0u) << "the user was not logged in";
    }

    // Main > View Instrument..., and the group by its name, once the search has handed it over:
    // Ctrl+Space clears the list's selection, and typing "sCOM1" selects the row it begins once the
    // list has read the letters. A slow program may take the typed letters for two names: then the
    // row of another group lights up; the user sees the other group's window, closes it and looks
    // again. Group windows open at the frame's top left, active, their captions blue; the group's own
    // is told by its caption's text. The looks go on until the group is chosen, for the search's
    // instrument time at most, and for the whole deadline at most while that time stands still. The
    // group's window stays open.
    void openGroup(const char* group) {
        const auto known = std::find_if(std::begin(kGroups), std::end(kGroups),
                                        [&](const char* name) { return std::string(name) == group; });
        ASSERT_NE(known, std::end(kGroups)) << group;
        const int expectedCaption = m_language->captionText[known - std::begin(kGroups)];
        ASSERT_NO_FATAL_FAILURE(waitForGroup(group));
        long long searchClockSeen = clockTime();
        auto searchClockMoved = std::chrono::steady_clock::now();
        for (int attempt = 1;; ++attempt) {
            chooseFromMainMenu(kViewInstrumentItem);
            const Window groups = waitForWindow(title(m_language->viewInstrument));
            ASSERT_NE(groups, 0u) << "View Instrument did not open";
            int left = 0, top = 0;
            std::tie(left, top) = origin(groups);
            // A selected row is some 3000 blue pixels, the focus frame left by Ctrl+Space a few hundred.
            auto rowChosen = [&] { return bluePixels(left + 14, top + 42, 240, 130) > 1000; };
            // Ctrl+Space clears the row the list opens with. Until that is seen the list may not have
            // read the key yet: the preselected row would pass for the group's, and the name typed
            // next would reach the list within the type-ahead's 0.4 s of the space, which it takes
            // as the name's first letter. The list has taken the space before it shows the row
            // cleared: the name comes more than 0.4 s after. A slow program shows the preselected row
            // some time after the list: only once it shows does its clearing tell anything.
            ASSERT_TRUE(waitForFocus(groups)) << "View Instrument never had the keyboard";
            waitUntil(rowChosen);
            keys("ctrl+space");
            waitUntil([&] { return !rowChosen(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(450));
            type(group);
            const bool chosen = waitUntil(rowChosen);
            screenshot(std::string("03-groups-") + group);
            if (chosen) {
                clickIn(groups, 316, 39);
                ASSERT_TRUE(waitUntil([&] { return childWindowShown(); })) << "no group window opened";
                const int caption = lightPixels(400, 23, 400, 14, 0.7);
                std::printf("the caption's text is %d pixels\n", caption);
                if (std::abs(caption - expectedCaption) <= 1) {
                    std::printf("%s was opened after %lld s of instrument time\n", group,
                                (clockTime() - m_clockRan) / 1000);
                    return;
                }
                screenshot(std::string("03-other-group-") + group);
                closeGroup();
            } else {
                keys("Escape");
                waitUntilGone(title(m_language->viewInstrument));
            }
            const long long now = clockTime();
            if (now != searchClockSeen) {
                searchClockSeen = now;
                searchClockMoved = std::chrono::steady_clock::now();
            }
            ASSERT_TRUE(now >= 0 && now - m_clockRan <= kSearchInstrumentTime.count() &&
                        std::chrono::steady_clock::now() - searchClockMoved <= kDeadline)
                << "the group " << group << " was not chosen after " << attempt << " looks, "
                << (now - m_clockRan) / 1000 << " s of instrument time";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    // Ctrl+F4 closes the active group window.
    void closeGroup() {
        keys("ctrl+F4");
        waitUntil([&] { return !childWindowShown(); });
    }
    // A window of the frame at its top left, in front: its caption is blue.
    bool childWindowShown() { return bluePixels(700, 26, 100, 8) == 800; }

    // Analyses > View Analysis... (the menu right of Main, its first item, which Right makes the
    // current one: the menu's title moves with the width of "Main" in the language), then with the
    // mouse: open the tree's package of reports, click the sample-run report once it shows (a click
    // selects it and enables OK), OK: the new configuration's sheet opens.
    void openSampleRunConfiguration(Window& sheet) {
        click(kMainMenuX, 8);
        keys("Right Return");
        const Window choose = waitForWindow(title(m_language->chooseAnalysis));
        ASSERT_NE(choose, 0u) << "Choose Analysis did not open";
        // OK is greyed until an analysis is chosen: Cancel, below it.
        ASSERT_TRUE(waitForButton(choose, 509, 145)) << "Choose Analysis did not show its Cancel button";
        screenshot("07-choose-analysis");
        clickIn(choose, 23, m_language->reportsRow);
        int left = 0, top = 0;
        std::tie(left, top) = origin(choose);
        ASSERT_TRUE(waitUntil([&] { return textPixels(left + 60, top + m_language->sampleRunRow - 6, 80, 12) > 10; }))
            << "the package of reports did not open";
        clickIn(choose, 90, m_language->sampleRunRow);
        screenshot("08-sample-run-report");
        clickIn(choose, 509, 117);
        sheet = waitForWindow(title(m_language->configuration));
        ASSERT_NE(sheet, 0u) << "the sample-run report's configuration did not open";
        ASSERT_TRUE(waitForFocus(sheet)) << "the report's configuration never had the keyboard";
    }

    // On the Report page of the sheet: a click on "Click here to add new item" drops the list of report
    // items with the first, "Sample ID", chosen, and Enter takes it. A click on the new last row drops
    // the list again, on the next item.
    // The list drops after the click has been handled: each key and click waits until the user sees
    // the list open or closed (its items below the rows, where the grid is otherwise empty). The list
    // closes before the item it took ends the edit: the next row is clicked once its grey prompt shows.
    void dropReportItems(Window sheet) {
        int left = 0, top = 0;
        std::tie(left, top) = origin(sheet);
        auto listShown = [&] { return textPixels(left + 30, top + 130, 100, 100) > 100; };
        auto until = [&](bool shown) { return waitUntil([&] { return listShown() == shown; }); };
        auto nextRowPrompts = [&] {
            return pixels(left + 30, top + 100 - 6, 100, 12, [](const Pixel& pixel) { return pixel.intensity() < 0.8; }) >
                   10;
        };
        clickIn(sheet, 113, 82);
        ASSERT_TRUE(until(true)) << "the first row did not drop the list of report items";
        keys("Return");
        ASSERT_TRUE(until(false)) << "Enter did not take the first report item";
        ASSERT_TRUE(waitUntil([&] { return !listShown() && nextRowPrompts(); }))
            << "the next row did not come after the first report item";
        clickIn(sheet, 113, 100);
        ASSERT_TRUE(until(true)) << "the next row did not drop the list of report items";
        screenshot("10-report-items");
    }

    // An item of the Main menu, clicked where it is.
    void chooseFromMainMenu(int itemY) {
        click(kMainMenuX, 8);
        click(kMainMenuX + 40, itemY);
    }
    // The whole caption, in the journey's language.
    static std::string title(const char* caption) { return std::string("^") + caption + "$"; }

    static constexpr int kMainMenuX = 22;
    static constexpr int kViewInstrumentItem = 30;
    static constexpr int kLogInItem = 77;
    // The tab bar of an analysis configuration's sheet, and its pages.
    static constexpr int kFirstTabX = 40;
    static constexpr int kTabY = 22;
    static constexpr int kConfigurationPages = 3;
    // How often a wait looks at the screen when the display reports nothing, and at the instruments'
    // results and the clock.
    static constexpr std::chrono::milliseconds kLookInterval{20};
    static constexpr std::chrono::milliseconds kInstrumentLookInterval{50};
    // How long the start is given to show its splash: the splash that came and went unseen costs
    // this much, and leaves room in the entry's time for the rest of the journey.
    static constexpr std::chrono::milliseconds kSplashWait{30000};
    // A user's pace: a key and the next (a menu's key, then a list's), a character and the next within
    // a word, and how long a click holds the button down.
    static constexpr std::chrono::milliseconds kKeyPace{60};
    static constexpr std::chrono::milliseconds kTypePace{15};
    static constexpr std::chrono::milliseconds kClickHeld{10};

    const std::chrono::steady_clock::time_point m_began = std::chrono::steady_clock::now();
    const Language* m_language = &kEnglish;
    fs::path m_home;
    fs::path m_artifacts;
    std::string m_display;
    std::unique_ptr<ProgramRun> m_x;
    struct CloseDisplay {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    std::unique_ptr<Display, CloseDisplay> m_screen; // the test's own connection, for its looks
    std::unique_ptr<ScreenCopy> m_screenCopy;         // on it, made at the first screenshot
    std::vector<std::future<void>> m_pictures;        // the screenshots being written
    std::unique_ptr<ProgramRun> m_program;
    Window m_frame = 0;
    Atom m_netWmName = None;
    long long m_clockRan = 0;
};

class UserJourneyTest : public JourneyTest, public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override { prepare(GetParam().name, kEnglish, GetParam().module); }
};

TEST_P(UserJourneyTest, AFirstUserRunsATrayOfThreeSamples) {
    const Family& family = GetParam();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(searchThenHold({family.group}));
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_NO_FATAL_FAILURE(openGroup(family.group));
    screenshot(std::string("04-group-") + family.group);

    // The tray's first line begins where the column of Sample IDs turns white below the list's
    // header; a click there selects it, and the selection's blue shows how high the lines are. A
    // click that the program has not taken is given again.
    int frameLeft = 0, frameTop = 0;
    std::tie(frameLeft, frameTop) = origin(m_frame);
    const int firstTop = whiteFrom(frameLeft + family.idX + 60, frameTop + 100, 300);
    ASSERT_GE(firstTop, 0) << "no tray list in the group window";
    std::optional<std::pair<int, int>> firstLine;
    auto firstLineSelected = [&] {
        firstLine = blueRows(frameLeft + family.idX, firstTop - 2, 70, 60);
        return firstLine && std::abs(firstLine->first - firstTop) <= 2;
    };
    std::chrono::steady_clock::time_point clicked{};
    ASSERT_TRUE(waitUntil([&] {
        if (firstLineSelected())
            return true;
        if (std::chrono::steady_clock::now() - clicked >= 1s) {
            click(frameLeft + family.lineX, firstTop + 5);
            clicked = std::chrono::steady_clock::now();
        }
        return false;
    })) << "a click did not select the tray's first line";
    const int lineHeight = firstLine->second - firstTop + 1;
    std::printf("the first line is at %d, %d pixels high\n", firstTop - frameTop, lineHeight);

    // Three samples on the tray's first lines, each given its measurement and an ID. The keys come
    // faster than the program may handle them; before the next sample the user sees what they did:
    // the line shows its Sample ID (dark text on white right of the position number), and the next
    // line is the selected one (blue).
    auto lineTop = [&](int line) { return firstTop + lineHeight * line + 3; };
    auto idShown = [&](int line) { return textPixels(frameLeft + family.idX, lineTop(line), 70, 12) > 100; };
    auto selected = [&](int line) { return bluePixels(frameLeft + family.idX, lineTop(line), 70, 12) > 500; };
    const char* const ids[] = {"JOURNEY-A", "JOURNEY-B", "JOURNEY-C"};
    for (int line = 0; line < 3; ++line) {
        keys(family.beforeId);
        type(ids[line]);
        keys(family.afterId);
        ASSERT_TRUE(waitUntil([&] { return idShown(line) && selected(line + 1); }))
            << "line " << line + 1 << " does not show " << ids[line] << " with the next line selected";
    }
    screenshot("05-tray");

    // Run, once the instruments are ready for a tray (their baths settled: Run is no longer greyed),
    // which may take them instrument time after the search; time stands still again while the user
    // answers Run. Where it asks, tray 1 (its box ticked before OK), OK. Then the instruments' time
    // runs for the tray.
    const int runY = firstTop + family.runBelowFirstLine;
    auto runEnabled = [&] { return textPixels(frameLeft + family.runX - 12, runY - 6, 24, 12) > 10; };
    if (!runEnabled()) {
        ASSERT_NO_FATAL_FAILURE(runClock());
        ASSERT_TRUE(waitInInstrumentTime(runEnabled, kSearchInstrumentTime)) << "Run stayed greyed";
        ASSERT_NO_FATAL_FAILURE(holdClock());
    }
    click(frameLeft + family.runX, runY);
    if (family.asksForTrays) {
        const Window trays = waitForWindow("^Select Trays$");
        ASSERT_NE(trays, 0u) << "Run asked for no tray";
        ASSERT_TRUE(waitForButton(trays, 55, 228)) << "Select Trays did not show its OK button";
        clickIn(trays, 19, 20);
        int traysLeft = 0, traysTop = 0;
        std::tie(traysLeft, traysTop) = origin(trays);
        auto ticked = [&] { return textPixels(traysLeft + 13, traysTop + 14, 12, 12) > 10; };
        const bool tickedSeen = waitUntil(ticked);
        screenshot("06-select-trays");
        ASSERT_TRUE(tickedSeen) << "tray 1's box was not ticked";
        clickIn(trays, 55, 228);
        waitUntilGone("^Select Trays$");
    }
    ASSERT_NO_FATAL_FAILURE(runClock());

    // The rows: three samples stored, each with its viscosity, within the tray's instrument time.
    const long long trayBegan = clockTime();
    std::vector<std::string> rows;
    waitInInstrumentTime([&] { return (rows = storedSamples()).size() >= 3; }, kTrayInstrumentTime);
    std::printf("the tray took %lld s of instrument time\n", (clockTime() - trayBegan) / 1000);
    screenshot("06-tray-done");
    ASSERT_EQ(rows.size(), 3u) << "the tray did not store its samples (clock at " << clock("now") << ")";
    // The report needs no instrument: time stands still again.
    ASSERT_NO_FATAL_FAILURE(holdClock());
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(row.starts_with("JOURNEY-"));
        // Description, then the average viscosity in mm2/s: a diesel fuel's, not the 1.0 of an
        // uncalibrated tube.
        const double viscosity = std::atof(row.c_str() + row.find('|') + 1);
        EXPECT_GT(viscosity, 1.5);
        EXPECT_LT(viscosity, 6.0);
    }
    Window sheet = 0;
    ASSERT_NO_FATAL_FAILURE(openSampleRunConfiguration(sheet));
    screenshot("09-configuration");

    // Alt+R, the Report tab: the first item and the list dropped on the next; "k" typed in it goes to
    // "KV", the first item of that letter, and Enter takes it.
    keys("alt+r");
    ASSERT_NO_FATAL_FAILURE(dropReportItems(sheet));
    keys("k Return");
    screenshot("11-report-columns");
    // Alt+D, the Date Filter tab: under dynamic update the report shows the past hour once
    // "Do not show previous samples" is unticked. OK asks whether to save the configuration: Yes,
    // and the name.
    keys("alt+d");
    clickIn(sheet, 47, 230);
    screenshot("12-date-filter");
    clickIn(sheet, 323, 410);
    const Window question = waitForWindow("^ORVANTA$");
    ASSERT_NE(question, 0u) << "OK did not ask to save the configuration";
    ASSERT_TRUE(waitForFocus(question)) << "the question never had the keyboard";
    keys("alt+y");
    const Window saveAs = waitForWindow("^Save Configuration$");
    ASSERT_NE(saveAs, 0u) << "Yes did not ask for the configuration's name";
    ASSERT_TRUE(waitForFocus(saveAs)) << "Save Configuration never had the keyboard";
    type("journey");
    screenshot("13-save-as");
    keys("Return");

    // The report window "journey.TLX Analysis" opens in the frame, in front (its caption blue),
    // and its rows come in time order, the third last. A frame's child is no window of the
    // display's own: the screen shows it.
    const bool reportShown =
        waitUntil([&] { return bluePixels(300, 46, 300, 14) >= 3000 && textPixels(31, 114, 210, 14) >= 150; });
    screenshot("14-report");
    ASSERT_TRUE(reportShown) << "the report window did not show its rows";

    // File > Print: the print dialog proposes a PDF file; its name is typed over the one proposed,
    // and Print writes it.
    const fs::path pdf = m_home / "journey.pdf";
    chooseFromMenu(20, "p");
    const Window print = waitForWindow("^Print$");
    ASSERT_NE(print, 0u) << "File > Print did not open the print dialog";
    ASSERT_TRUE(waitForButton(print, 201, 160)) << "the print dialog did not show its Print button";
    clickIn(print, 189, 119);
    ASSERT_TRUE(waitForFocus(print)) << "the print dialog never had the keyboard";
    keys("ctrl+a");
    type(pdf.string());
    screenshot("15-print");
    // The file field completes paths as they are typed: a completion list that shows late takes the
    // first click (it only closes the list), and the user clicks Print again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        clickIn(print, 201, 160);
        if (waitUntil([&] { return findWindow("^Print$") == 0; }, 5s))
            break;
    }
    const std::string text = waitForPdfText(pdf, "JOURNEY-C");
    screenshot("16-printed");
    ASSERT_NE(text.find("JOURNEY-C"), std::string::npos) << "no report printed to " << pdf << ":\n" << text;
    EXPECT_NE(text.find("Sample ID"), std::string::npos) << text;
    EXPECT_NE(text.find("KV (mm2/s)"), std::string::npos) << text;
    for (const char* id : {"JOURNEY-A", "JOURNEY-B", "JOURNEY-C"}) {
        // Each row: the sample ID, then its viscosity to four significant figures.
        const auto row = text.find(id);
        ASSERT_NE(row, std::string::npos) << id << " was not printed:\n" << text;
        const std::string line = text.substr(row, text.find('\n', row) - row);
        EXPECT_NE(line.find(family.printedViscosity), std::string::npos) << line;
    }

    std::printf("the journey took %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - began).count()));
}

INSTANTIATE_TEST_SUITE_P(Families, UserJourneyTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

class WindowsJourneyTest : public JourneyTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override { prepare(std::string("windows-") + GetParam().name, GetParam()); }
};

// In each language every simulated group of the set-up comes and its window opens, and a report is
// configured, saved and shown: the pictures of the windows on the way are taken, no tray is run.
TEST_P(WindowsJourneyTest, EveryGroupAndAReportOpen) {
    const auto began = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(searchThenHold({std::begin(kGroups), std::end(kGroups)}));
    ASSERT_NO_FATAL_FAILURE(logIn());
    for (const char* group : kGroups) {
        ASSERT_NO_FATAL_FAILURE(openGroup(group));
        screenshot(std::string("04-group-") + group);
        closeGroup();
    }

    Window sheet = 0;
    ASSERT_NO_FATAL_FAILURE(openSampleRunConfiguration(sheet));
    // Every page of the sheet: a click on the first tab, then Right to each next one.
    clickIn(sheet, kFirstTabX, kTabY);
    for (int page = 0; page < kConfigurationPages; ++page) {
        screenshot("09-configuration-" + std::to_string(page + 1));
        keys("Right");
    }
    // On the Report page, the first item, and the list dropped on the next row closed again.
    ASSERT_NO_FATAL_FAILURE(dropReportItems(sheet));
    keys("Escape");
    // OK asks whether to save the configuration (Yes is its default button), then its name; the
    // report window opens in the frame, in front.
    clickIn(sheet, 323, 410);
    const Window saveQuestion = waitForWindow("^ORVANTA$");
    ASSERT_NE(saveQuestion, 0u) << "OK did not ask to save the configuration";
    ASSERT_TRUE(waitForFocus(saveQuestion)) << "the question never had the keyboard";
    screenshot("11-save-question");
    keys("Return");
    const Window saveAs = waitForWindow(title(m_language->saveConfiguration));
    ASSERT_NE(saveAs, 0u) << "Yes did not ask for the configuration's name";
    ASSERT_TRUE(waitForFocus(saveAs)) << "Save Configuration never had the keyboard";
    type("journey");
    screenshot("12-save-as");
    keys("Return");
    const bool reportShown = waitUntil([&] { return childWindowShown(); });
    screenshot("13-report");
    ASSERT_TRUE(reportShown) << "the report window did not open";

    // Ctrl+P: the print dialog in the language, "Print to File (PDF)" (the only printer here), a file
    // name typed over the one proposed, Enter; the report comes out in the file.
    const fs::path pdf = m_home / "report.pdf";
    keys("ctrl+p");
    const Window print = waitForWindow(title(m_language->print));
    ASSERT_NE(print, 0u) << "Ctrl+P did not open the print dialog";
    ASSERT_TRUE(waitForFocus(print)) << "the print dialog never had the keyboard";
    clickIn(print, 189, 119);
    keys("ctrl+a");
    type(pdf.string());
    screenshot("14-print");
    keys("Return");
    std::string text = waitForPdfText(pdf, "journey");
    screenshot("15-printed");
    EXPECT_NE(text.find("journey"), std::string::npos) << "no report printed to " << pdf << ":\n" << text;

    // Again: the dialog proposes that file; Print asks whether to replace it, and Yes (the question's
    // default) replaces it.
    const auto firstWritten = fs::last_write_time(pdf);
    fs::resize_file(pdf, 0);
    keys("ctrl+p");
    const Window again = waitForWindow(title(m_language->print));
    ASSERT_NE(again, 0u) << "Ctrl+P did not open the print dialog again";
    ASSERT_TRUE(waitForFocus(again)) << "the print dialog never had the keyboard";
    screenshot("16-print-again");
    keys("Return");
    const Window question = waitForWindow("^ORVANTA$");
    screenshot("17-replace-question");
    ASSERT_NE(question, 0u) << "Print did not ask whether to replace the file";
    ASSERT_TRUE(waitForFocus(question)) << "the question never had the keyboard";
    keys("Return");
    text = waitForPdfText(pdf, "journey");
    screenshot("18-replaced");
    EXPECT_NE(text.find("journey"), std::string::npos) << "the report did not replace " << pdf;
    EXPECT_NE(fs::last_write_time(pdf), firstWritten);

    std::printf("the journey took %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - began).count()));
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowsJourneyTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

} // namespace
