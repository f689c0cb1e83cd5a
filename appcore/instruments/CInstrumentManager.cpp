#include "appcore/instruments/CInstrumentManager.h"

#include "appcore/common/CoreLibrary.h"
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
#include <climits>
#include <cwctype>
#include <locale>
#include <utility>

namespace reg = platform::registry;
namespace msg = platform::messages;
namespace mod = platform::modules;

namespace {

constexpr std::wstring_view kProductKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
constexpr unsigned kRegistryErrorString = 237;
constexpr unsigned kModuleFailureString = 238;
constexpr int kLayoutFields = 8;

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

} // namespace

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
    // From the search thread: the groups its modules have appended so far go to the GUI thread,
    // which tells the monitors once it has taken them over.
    if (m_searchThreadId.load() == std::this_thread::get_id()) {
        handOverSearchGroups(false);
        return;
    }
    // Like a notify-send: at once on the window's own thread, queued from any other.
    if (msg::windowThreadId(m_window) == msg::currentThreadId())
        msg::sendMessage(m_window, kNotifyMonitorsMessage, 0, 0);
    else
        msg::postMessage(m_window, kNotifyMonitorsMessage, 0, 0);
}

msg::LRESULT CInstrumentManager::windowProc(msg::UINT message) {
    if (message == kSearchHandOverMessage) {
        takeOverSearchGroups();
        return 0;
    }
    if (message == kNotifyMonitorsMessage) {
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

template <class Function, class Invoke>
void CInstrumentManager::callEachModule(const char* exportName, Invoke invoke) {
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
        guardedModuleCall(name, [&] { invoke(function); });
    }
}

void CInstrumentManager::pollModules(ViscometerGroupArray* groups) {
    readModuleList();
    callEachModule<APPCORE::TurnOffInstrumentInterruptsFunction>(APPCORE::kTurnOffInstrumentInterruptsExport,
                                                                 [](auto* function) { function(); });
    // No pause between modules: a module whose threads must be running before the interrupts are
    // turned on waits for them itself; the manager holds nothing of theirs to wait on.
    const bool searching = groups != m_groups;
    const auto createInstruments = [this, groups, searching](auto* function) {
        ViscometerGroupArray* array = groups;
        function(&array);
        // A module's groups come as soon as it is done, whatever the others still search.
        if (searching)
            handOverSearchGroups(false);
    };
    callEachModule<APPCORE::CreateInstrumentsFunction>(APPCORE::kCreateInstrumentsExport, createInstruments);
    callEachModule<APPCORE::TurnOnInstrumentInterruptFunction>(APPCORE::kTurnOnInstrumentInterruptExport,
                                                               [](auto* function) { function(); });
}

void CInstrumentManager::pollForInstruments() {
    if (!m_groups)
        return; // shut down
    // The modules search one poll at a time: the running search finds what this one would.
    if (!m_searchRunning)
        pollModules(m_groups);
    notifyMonitors();
}

void CInstrumentManager::beginInstrumentSearch() {
    if (!m_groups || m_searchRunning)
        return;
    if (m_searchThread.joinable())
        endSearch(); // ended, not yet taken over
    // The modules see the groups known so far (a module reuses its own), and append theirs.
    m_searchGroups = std::make_unique<ViscometerGroupArray>();
    for (int i = 0; i < m_groups->GetSize(); ++i)
        m_searchGroups->Add(m_groups->GetAt(i));
    {
        std::lock_guard lock(m_handOverLock);
        m_searchSnapshot.clear();
        for (int i = 0; i < m_groups->GetSize(); ++i)
            m_searchSnapshot.push_back(m_groups->GetAt(i));
        m_snapshotChanged = false;
        m_searchEnded = false;
    }
    APPCORE::SearchStop::reset();
    m_searchRunning = true;
    m_searchThread = std::thread([this] {
        m_searchThreadId = std::this_thread::get_id();
        try {
            pollModules(m_searchGroups.get());
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            // A failure of the manager's own (the module list, the registry): the search ends.
        }
        m_searchThreadId = std::thread::id();
        handOverSearchGroups(true);
    });
}

bool CInstrumentManager::instrumentSearchRunning() {
    return m_searchRunning;
}

void CInstrumentManager::stopInstrumentSearch() {
    if (m_searchRunning)
        APPCORE::SearchStop::request();
}

void CInstrumentManager::handOverSearchGroups(bool ended) {
    std::vector<ViscometerGroup*> groups;
    for (int i = 0; i < m_searchGroups->GetSize(); ++i)
        groups.push_back(m_searchGroups->GetAt(i));
    bool post = ended;
    {
        std::lock_guard lock(m_handOverLock);
        // The whole array: a module appends as a rule, but what it left is what counts.
        if (groups != m_searchSnapshot) {
            m_searchSnapshot = std::move(groups);
            m_snapshotChanged = true;
            post = true;
        }
        m_searchEnded = m_searchEnded || ended;
    }
    if (post && m_window)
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
    takeHandedGroups();
    if (ended && m_searchRunning)
        endSearch();
    // Windows of the saved layout whose groups have come.
    std::vector<std::wstring> waiting = std::exchange(m_waitingLayoutLines, {});
    for (const std::wstring& line : waiting) {
        if (!restoreLayoutLine(line) && m_searchRunning)
            m_waitingLayoutLines.push_back(line);
    }
    notifyMonitors();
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
    }
    if (m_searchGroups) {
        m_searchGroups->RemoveAll(); // it owns none of them
        m_searchGroups.reset();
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
            m_layoutText.insert(
                0, platform::format::formatW(std::locale::classic(), L"%d,%d,%d,%d,%d,%d,%d,%d,\n",
                                             entry->first, static_cast<int>(placement.showCmd), normal.left,
                                             normal.top, normal.right, normal.bottom,
                                             placement.ptMinPosition.x, placement.ptMinPosition.y));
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
    const int groupIndex = fields[0];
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
