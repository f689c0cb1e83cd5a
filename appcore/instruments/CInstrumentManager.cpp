#include "appcore/instruments/CInstrumentManager.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/common/ReservedMarks.h"
#include "appcore/frames/MdiClientArea.h"
#include "appcore/instruments/InstrumentModule.h"
#include "appcore/instruments/SearchStop.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "platform/system/Format.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/ui/CWinApp.h"
#include "utilities/HVXException.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/InvalidException.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <functional>
#include <locale>
#include <system_error>
#include <utility>

namespace reg = platform::registry;
namespace msg = platform::messages;
namespace mod = platform::modules;

namespace {

constexpr std::wstring_view kProductKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
constexpr unsigned kRegistryErrorString = 237;
constexpr unsigned kModuleFailureString = 238;
constexpr int kLayoutFields = 8;

// A group as a layout line names it after its index: its type and port, which stay when the
// search hands the groups over in another order than last time (the modules are searched side by
// side). Commas and line breaks would end the field.
std::wstring layoutName(ViscometerGroup& group) {
    std::wstring name = group.getType() + L" " + group.getPort();
    std::replace_if(name.begin(), name.end(), [](wchar_t c) { return c == L',' || c == L'\n'; }, L' ');
    return name;
}

// The integer at the start of the text, as the C library's atoi reads it (white space, a sign,
// digits; 0 when there are none), held within the range of int.
int leadingInt(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), static_cast<long long>(INT_MAX) + 1);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

APPCORE::MdiClientArea* mdiClientArea() {
    return dynamic_cast<APPCORE::MdiClientArea*>(platform::ui::AfxGetMainWnd());
}

// The module search that the calling thread runs, and for which manager: notifyMonitors from there
// hands that module's groups over.
struct SearchingModule {
    const CInstrumentManager* manager = nullptr;
    int module = -1; // its place among the search's modules
    const ViscometerGroupArray* groups = nullptr;
};
thread_local SearchingModule t_searchingModule;

// ORVANTA_TEST_SEARCH_LOG (for the start bench and tests) names a file to which each group the search
// hands over is appended once it is the manager's and the monitors know it ("<ms> group <type>
// <port>", the port empty for a group without one), and the search's end ("<ms> ended"); <ms> is the
// steady clock's, the same in every process of the machine.
void logSearchProgress(const std::vector<ViscometerGroup*>& before, ViscometerGroupArray& groups, bool ended) {
    static const char* const path = std::getenv("ORVANTA_TEST_SEARCH_LOG");
    if (!path || !*path)
        return;
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    std::ofstream log(path, std::ios::app);
    for (int i = 0; i < groups.GetSize(); ++i) {
        ViscometerGroup* group = groups.GetAt(i);
        if (std::find(before.begin(), before.end(), group) == before.end())
            log << now << " group " << platform::format::wideToUtf8(group->getType()) << ' '
                << platform::format::wideToUtf8(group->getPort()) << '\n';
    }
    if (ended)
        log << now << " ended\n";
}

} // namespace

struct CInstrumentManager::ModuleSearch {
    int index = 0;
    std::wstring name;
    APPCORE::CreateInstrumentsFunction* function = nullptr;
    // The groups known when the search began, then the module's; owns none of them.
    ViscometerGroupArray groups;
    std::thread thread;

    ~ModuleSearch() { groups.RemoveAll(); }
};

CInstrumentManager::CInstrumentManager() : m_groups(new ViscometerGroupArray) {
    m_window = msg::createWindow(
        [this](msg::Window, msg::UINT message, msg::WPARAM, msg::LPARAM) { return windowProc(message); });
}

CInstrumentManager::~CInstrumentManager() {
    // A search still running (a manager never shut down) is stopped and waited for; its groups are
    // left, as the others, to shutdown.
    if (m_searchThread.joinable()) {
        APPCORE::SearchStop::request();
        m_searchThread.join();
    }
    // The groups are deleted by shutdown only: at process exit their modules' threads may still run.
    // A window whose thread has ended is gone already.
    if (m_window && msg::isWindow(m_window))
        msg::destroyWindow(m_window);
}

int CInstrumentManager::addMonitor(ViscometerArrayMonitor* monitor) {
    std::lock_guard lock(m_monitorLock);
    auto free = std::find(m_monitors.begin(), m_monitors.end(), nullptr);
    if (free != m_monitors.end()) {
        *free = monitor;
        return static_cast<int>(free - m_monitors.begin());
    }
    m_monitors.push_back(monitor);
    return static_cast<int>(m_monitors.size()) - 1;
}

void CInstrumentManager::removeMonitor(int handle) {
    if (handle < 0)
        return;
    std::lock_guard lock(m_monitorLock);
    const auto index = static_cast<std::size_t>(handle);
    if (index >= m_monitors.size())
        m_monitors.resize(index + 1, nullptr);
    m_monitors[index] = nullptr;
}

void CInstrumentManager::reportError(CViscoException* error) {
    if (!error)
        return;
    // The monitors are called under the lock, in table order, on the reporter's thread.
    std::lock_guard lock(m_monitorLock);
    for (std::size_t i = 0; i < m_monitors.size(); ++i) {
        if (ViscometerArrayMonitor* monitor = m_monitors[i])
            monitor->onError(&error->getInfo());
    }
}

void CInstrumentManager::notifyMonitors() {
    if (!m_window)
        return;
    // From a module's search thread: the groups the module has appended so far go to the GUI
    // thread, which tells the monitors once it has taken them over.
    if (t_searchingModule.manager == this) {
        handOverSearchGroups(t_searchingModule.module, *t_searchingModule.groups);
        return;
    }
    // Like a notify-send: at once on the window's own thread, queued from any other.
    if (msg::windowThreadId(m_window) == msg::currentThreadId())
        msg::sendMessage(m_window, kNotifyMonitorsMessage, 0, 0);
    else if (!m_notifyQueued.exchange(true))
        msg::postMessage(m_window, kNotifyMonitorsMessage, 0, 0);
}

msg::LRESULT CInstrumentManager::windowProc(msg::UINT message) {
    if (message == kSearchHandOverMessage) {
        takeOverSearchGroups();
        return 0;
    }
    if (message == kNotifyMonitorsMessage) {
        // Cleared before the monitors look at the groups: a notice that comes while they do is
        // queued anew.
        m_notifyQueued = false;
        std::lock_guard lock(m_monitorLock);
        for (std::size_t i = 0; i < m_monitors.size(); ++i) {
            if (ViscometerArrayMonitor* monitor = m_monitors[i])
                monitor->onArrayChanged(m_groups);
        }
    }
    return 0;
}

ViscometerGroup* CInstrumentManager::getGroup(int index) {
    if (!m_groups || index < 0 || index >= m_groups->GetSize())
        throw InvalidException();
    return m_groups->GetAt(index);
}

ViscometerInstrument* CInstrumentManager::getInstrument(int group, int position) {
    return getGroup(group)->getViscometerInstrument(position);
}

bool CInstrumentManager::hideGroup(int index) {
    const bool hidden = getGroup(index)->hide();
    if (hidden)
        m_openFrames.erase(index);
    return hidden;
}

void CInstrumentManager::viewGroup(int index) {
    ViscometerGroup* group = getGroup(index);
    group->view(index, true);
    if (CChildFrame* frame = group->getFrame())
        m_openFrames[index] = frame;
}

void CInstrumentManager::reportRegistryError() {
    ExceptionInfo info;
    info.reason = APPCORE::LoadCoreString(kRegistryErrorString);
    CViscoException error(info);
    reportError(&error);
}

void CInstrumentManager::reportModuleFailure(const std::wstring& moduleName, const std::wstring& detail) {
    ExceptionInfo info;
    info.reason = platform::format::formatW(std::locale(), APPCORE::LoadCoreString(kModuleFailureString),
                                            moduleName, detail);
    CViscoException error(info);
    reportError(&error);
}

void CInstrumentManager::readModuleList() {
    APPCORE::CoreResourceScope resources;
    reg::UniqueKey key;
    const std::wstring path = std::wstring(kProductKey) + L"\\" + kInstrumentsKey;
    if (reg::openKey(reg::kLocalMachine, path, reg::kKeyAllAccess, key.out()) != reg::kSuccess) {
        reportRegistryError();
        return;
    }
    m_moduleNames.clear();
    reg::Error result = reg::kSuccess;
    for (std::uint32_t index = 0;; ++index) {
        std::wstring name;
        result = reg::enumKey(key.get(), index, &name);
        if (result != reg::kSuccess)
            break;
        m_moduleNames.push_back(name + L".dll");
    }
    key.reset();
    if (result != reg::kNoMoreItems)
        reportRegistryError();
}

template <class Call> void CInstrumentManager::guardedModuleCall(const std::wstring& moduleName, Call call) {
    try {
        call();
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation must go on unwinding
    } catch (CViscoException& error) {
        reportError(&error);
    } catch (const HVXCMN::HVXException& error) {
        reportModuleFailure(moduleName, error.getUserMessage());
    } catch (const std::exception& error) {
        reportModuleFailure(moduleName, platform::format::utf8ToWide(error.what()));
    } catch (...) {
        reportModuleFailure(moduleName, {});
    }
}

template <class Function, class Visit>
void CInstrumentManager::forEachModuleExport(const char* exportName, Visit visit) {
    for (const std::wstring& name : m_moduleNames) {
        // Loaded from the program's folder by this name only; the platform refuses any other path.
        mod::Module module = mod::load(name);
        if (!module)
            continue;
        auto* function = mod::symbolAs<Function>(module, exportName);
        if (!function) {
            mod::free(module);
            continue;
        }
        // The reference is kept: a module that was called stays loaded until the process ends.
        visit(name, function);
    }
}

template <class Function, class Invoke>
void CInstrumentManager::callEachModule(const char* exportName, Invoke invoke) {
    forEachModuleExport<Function>(exportName, [&](const std::wstring& name, Function* function) {
        guardedModuleCall(name, [&] { invoke(function); });
    });
}

void CInstrumentManager::pollModules(const std::function<void()>& createInstruments) {
    readModuleList();
    callEachModule<APPCORE::TurnOffInstrumentInterruptsFunction>(APPCORE::kTurnOffInstrumentInterruptsExport,
                                                                 [](auto* function) { function(); });
    // No pause between modules: a module whose threads must be running before the interrupts are
    // turned on waits for them itself; the manager holds nothing of theirs to wait on.
    createInstruments();
    callEachModule<APPCORE::TurnOnInstrumentInterruptFunction>(APPCORE::kTurnOnInstrumentInterruptExport,
                                                               [](auto* function) { function(); });
}

void CInstrumentManager::searchModulesSideBySide() {
    // A module that initialises its instruments for seconds holds back no other module's groups.
    // Every module's thread is joined before this returns, however it ends.
    std::vector<std::unique_ptr<ModuleSearch>> searches;
    struct JoinAll {
        std::vector<std::unique_ptr<ModuleSearch>>& searches;
        ~JoinAll() {
            for (const auto& search : searches)
                if (search->thread.joinable())
                    search->thread.join();
        }
    } joinAll{searches};
    std::vector<ViscometerGroup*> known;
    {
        std::lock_guard lock(m_handOverLock);
        known = m_searchKnown;
    }
    forEachModuleExport<APPCORE::CreateInstrumentsFunction>(
        APPCORE::kCreateInstrumentsExport,
        [&](const std::wstring& name, APPCORE::CreateInstrumentsFunction* function) {
            auto search = std::make_unique<ModuleSearch>();
            search->index = int(searches.size());
            search->name = name;
            search->function = function;
            for (ViscometerGroup* group : known)
                search->groups.Add(group);
            ModuleSearch& started = *searches.emplace_back(std::move(search));
            try {
                started.thread = std::thread([this, &started] { searchModule(started); });
            } catch (const std::system_error&) {
                searchModule(started); // no thread to be had: in turn, on this one
            }
        });
}

void CInstrumentManager::searchModule(ModuleSearch& search) {
    const SearchingModule outer =
        std::exchange(t_searchingModule, SearchingModule{this, search.index, &search.groups});
    guardedModuleCall(search.name, [&] {
        ViscometerGroupArray* array = &search.groups;
        search.function(&array);
    });
    t_searchingModule = outer;
    // The module's groups come as soon as it is done, whatever the others still search.
    handOverSearchGroups(search.index, search.groups);
}

void CInstrumentManager::pollForInstruments() {
    if (!m_groups)
        return; // shut down
    // The modules search one poll at a time: the running search finds what this one would.
    if (!m_searchRunning)
        pollModules([this] {
            callEachModule<APPCORE::CreateInstrumentsFunction>(APPCORE::kCreateInstrumentsExport,
                                                               [this](auto* function) {
                                                                   ViscometerGroupArray* array = m_groups;
                                                                   function(&array);
                                                               });
        });
    notifyMonitors();
}

void CInstrumentManager::beginInstrumentSearch() {
    if (!m_groups || m_searchRunning)
        return;
    if (m_searchThread.joinable())
        endSearch(); // ended, not yet taken over
    // The modules see the groups known so far (a module reuses its own), and append theirs.
    {
        std::lock_guard lock(m_handOverLock);
        m_searchKnown.clear();
        for (int i = 0; i < m_groups->GetSize(); ++i)
            m_searchKnown.push_back(m_groups->GetAt(i));
        m_searchSnapshot = m_searchKnown;
        m_searchArrivals.clear();
        m_moduleGroups.clear();
        m_snapshotChanged = false;
        m_searchEnded = false;
    }
    APPCORE::SearchStop::reset();
    m_searchRunning = true;
    m_searchThread = std::thread([this] {
        // The room of the marks a full disk must not lose, set aside before any instrument runs.
        APPCORE::ReservedMarks::instance().prepare();
        try {
            pollModules([this] { searchModulesSideBySide(); });
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            // A failure of the manager's own (the module list, the registry): the search ends.
        }
        handOverSearchEnd();
    });
}

bool CInstrumentManager::instrumentSearchRunning() {
    return m_searchRunning;
}

void CInstrumentManager::stopInstrumentSearch() {
    if (m_searchRunning)
        APPCORE::SearchStop::request();
}

void CInstrumentManager::handOverSearchGroups(int module, const ViscometerGroupArray& groups) {
    std::vector<ViscometerGroup*> left;
    for (int i = 0; i < groups.GetSize(); ++i)
        left.push_back(groups.GetAt(i));
    const auto holds = [](const std::vector<ViscometerGroup*>& list, ViscometerGroup* group) {
        return std::find(list.begin(), list.end(), group) != list.end();
    };
    bool changed = false;
    {
        std::lock_guard lock(m_handOverLock);
        for (ViscometerGroup* group : left)
            if (!holds(m_searchKnown, group) && !holds(m_searchArrivals, group))
                m_searchArrivals.push_back(group);
        m_moduleGroups[module] = std::move(left);
        // What each module left is what counts: a known group while no module has taken it out of
        // its array, a new one while its module keeps it; the new ones after the known, in the order
        // they came, so that a group handed over keeps its index while the others search.
        std::vector<ViscometerGroup*> snapshot;
        for (ViscometerGroup* group : m_searchKnown)
            if (std::all_of(m_moduleGroups.begin(), m_moduleGroups.end(),
                            [&](const auto& entry) { return holds(entry.second, group); }))
                snapshot.push_back(group);
        for (ViscometerGroup* group : m_searchArrivals)
            if (std::any_of(m_moduleGroups.begin(), m_moduleGroups.end(),
                            [&](const auto& entry) { return holds(entry.second, group); }))
                snapshot.push_back(group);
        if (snapshot != m_searchSnapshot) {
            m_searchSnapshot = std::move(snapshot);
            m_snapshotChanged = true;
            changed = true;
        }
    }
    if (changed && m_window)
        msg::postMessage(m_window, kSearchHandOverMessage, 0, 0);
}

void CInstrumentManager::handOverSearchEnd() {
    {
        std::lock_guard lock(m_handOverLock);
        m_searchEnded = true;
    }
    if (m_window)
        msg::postMessage(m_window, kSearchHandOverMessage, 0, 0);
}

bool CInstrumentManager::takeHandedGroups() {
    std::vector<ViscometerGroup*> groups;
    {
        std::lock_guard lock(m_handOverLock);
        if (!m_snapshotChanged)
            return false;
        m_snapshotChanged = false;
        groups = m_searchSnapshot;
    }
    if (!m_groups)
        return false;
    m_groups->RemoveAll(); // the same groups, and those the search added
    for (ViscometerGroup* group : groups)
        m_groups->Add(group);
    return true;
}

void CInstrumentManager::takeOverSearchGroups() {
    bool ended = false;
    {
        std::lock_guard lock(m_handOverLock);
        ended = m_searchEnded;
    }
    if (!m_groups)
        return; // shut down: shutdown took them over
    std::vector<ViscometerGroup*> before;
    for (int i = 0; i < m_groups->GetSize(); ++i)
        before.push_back(m_groups->GetAt(i));
    takeHandedGroups();
    const bool ends = ended && m_searchRunning;
    if (ends)
        endSearch();
    // Windows of the saved layout whose groups have come.
    std::vector<std::wstring> waiting = std::exchange(m_waitingLayoutLines, {});
    for (const std::wstring& line : waiting) {
        if (!restoreLayoutLine(line) && m_searchRunning)
            m_waitingLayoutLines.push_back(line);
    }
    notifyMonitors();
    if (m_groups)
        logSearchProgress(before, *m_groups, ends);
}

void CInstrumentManager::endSearch() {
    if (m_searchThread.joinable())
        m_searchThread.join();
    // The stop was this search's: a later poll's waits wait again.
    APPCORE::SearchStop::reset();
    takeHandedGroups();
    {
        std::lock_guard lock(m_handOverLock);
        m_searchEnded = false;
        m_searchSnapshot.clear();
        m_searchArrivals.clear();
        m_moduleGroups.clear();
        m_searchKnown.clear();
    }
    m_searchRunning = false;
}

void CInstrumentManager::shutdown() {
    // A search still running stops, and what it found is deleted with the other groups.
    stopInstrumentSearch();
    endSearch();
    m_waitingLayoutLines.clear();
    callEachModule<APPCORE::CleanUpFunction>(APPCORE::kCleanUpExport, [](auto* function) { function(); });
    {
        std::lock_guard lock(m_monitorLock);
        // Taken out first: a monitor's destructor may remove itself.
        std::vector<ViscometerArrayMonitor*> monitors = std::exchange(m_monitors, {});
        for (ViscometerArrayMonitor* monitor : monitors)
            delete monitor;
    }
    m_openFrames.clear();
    delete std::exchange(m_groups, nullptr);
}

void CInstrumentManager::saveWindowLayout() {
    m_layoutText.clear();
    if (APPCORE::MdiClientArea* area = mdiClientArea()) {
        for (CChildFrame* window : area->childFramesTopToBottom()) {
            auto entry = std::find_if(m_openFrames.begin(), m_openFrames.end(),
                                      [window](const auto& open) { return open.second == window; });
            platform::ui::WINDOWPLACEMENT placement;
            if (entry == m_openFrames.end() || !area->getFramePlacement(window, &placement))
                continue;
            const auto& normal = placement.rcNormalPosition;
            // Inserted at the front: the text lists the windows from the bottom of the z-order up.
            std::wstring name;
            if (m_groups && entry->first < m_groups->GetSize())
                name = layoutName(*m_groups->GetAt(entry->first));
            m_layoutText.insert(
                0, platform::format::formatW(std::locale::classic(), L"%d,%d,%d,%d,%d,%d,%d,%d,%s,\n",
                                             entry->first, static_cast<int>(placement.showCmd), normal.left,
                                             normal.top, normal.right, normal.bottom,
                                             placement.ptMinPosition.x, placement.ptMinPosition.y, name));
        }
    }
    reg::UniqueKey key;
    if (reg::openKey(reg::kLocalMachine, kProductKey, reg::kKeyAllAccess, key.out()) != reg::kSuccess)
        return;
    const auto data = reg::toRegistryText(m_layoutText);
    reg::setValue(key.get(), kLayoutValue, reg::kString, data.data(),
                  static_cast<std::uint32_t>(data.size()));
}

void CInstrumentManager::restoreWindowLayout() {
    reg::UniqueKey key;
    if (reg::openKey(reg::kLocalMachine, kProductKey, reg::kKeyAllAccess, key.out()) == reg::kSuccess) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        // UTF-16 with its terminator: two bytes a character.
        if (reg::queryValue(key.get(), kLayoutValue, &type, nullptr, &size) == reg::kSuccess &&
            type == reg::kString && size <= (kMaxLayoutLength + 1) * 2) {
            std::vector<std::uint8_t> data(size);
            if (reg::queryValue(key.get(), kLayoutValue, &type, data.data(), &size) == reg::kSuccess)
                m_layoutText = reg::fromRegistryText(data.data(), size);
        }
    }

    // Only complete lines count, and no more than the limit.
    const std::wstring text = m_layoutText;
    std::vector<std::wstring> lines;
    for (std::size_t start = 0; static_cast<int>(lines.size()) < kMaxLayoutLines;) {
        const std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // While a search runs, the lines of groups that have not come yet wait for them.
    m_waitingLayoutLines.clear();
    for (const std::wstring& line : lines) {
        if (!restoreLayoutLine(line) && m_searchRunning)
            m_waitingLayoutLines.push_back(line);
    }
}

bool CInstrumentManager::restoreLayoutLine(const std::wstring& line) {
    int fields[kLayoutFields] = {};
    std::wstring_view rest = line;
    for (int i = 0; i < kLayoutFields; ++i) {
        if (!rest.empty() && rest.front() == L',')
            return true; // an empty field
        fields[i] = leadingInt(rest);
        const std::size_t comma = rest.find(L',');
        if (comma == std::wstring_view::npos) {
            if (i < kLayoutFields - 1)
                return true; // a line cut short
            rest = {};
        } else {
            rest.remove_prefix(comma + 1);
        }
    }
    int groupIndex = fields[0];
    // A named line finds its group by name; one without (an older layout) by its index.
    const std::wstring_view name = rest.substr(0, rest.find(L','));
    if (!name.empty()) {
        groupIndex = -1;
        for (int i = 0; m_groups && i < m_groups->GetSize(); ++i)
            if (layoutName(*m_groups->GetAt(i)) == name)
                groupIndex = i;
    }
    if (!m_groups || groupIndex < 0 || groupIndex >= m_groups->GetSize())
        return false; // a group that does not exist (yet)
    try {
        viewGroup(groupIndex);
    } catch (const CViscoException&) {
        return true; // a group that cannot be shown
    }
    auto open = m_openFrames.find(groupIndex);
    APPCORE::MdiClientArea* area = mdiClientArea();
    if (open == m_openFrames.end() || !area)
        return true;
    platform::ui::WINDOWPLACEMENT placement;
    placement.flags = 0;
    placement.showCmd = static_cast<platform::ui::UINT>(fields[1]);
    placement.rcNormalPosition = platform::ui::CRect(fields[2], fields[3], fields[4], fields[5]);
    placement.ptMinPosition = platform::ui::CPoint(fields[6], fields[7]);
    area->setFramePlacement(open->second, placement);
    return true;
}
