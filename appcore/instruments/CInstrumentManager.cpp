#include "appcore/instruments/CInstrumentManager.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/frames/MdiClientArea.h"
#include "appcore/instruments/InstrumentModule.h"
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
    // Like a notify-send: at once on the window's own thread, queued from any other.
    if (msg::windowThreadId(m_window) == msg::currentThreadId())
        msg::sendMessage(m_window, kNotifyMonitorsMessage, 0, 0);
    else
        msg::postMessage(m_window, kNotifyMonitorsMessage, 0, 0);
}

msg::LRESULT CInstrumentManager::windowProc(msg::UINT message) {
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

void CInstrumentManager::pollForInstruments() {
    if (!m_groups)
        return; // shut down
    readModuleList();
    callEachModule<APPCORE::TurnOffInstrumentInterruptsFunction>(APPCORE::kTurnOffInstrumentInterruptsExport,
                                                                 [](auto* function) { function(); });
    // No pause between modules: a module whose threads must be running before the interrupts are
    // turned on waits for them itself; the manager holds nothing of theirs to wait on.
    const auto createInstruments = [this](auto* function) {
        ViscometerGroupArray* groups = m_groups;
        function(&groups);
    };
    callEachModule<APPCORE::CreateInstrumentsFunction>(APPCORE::kCreateInstrumentsExport, createInstruments);
    callEachModule<APPCORE::TurnOnInstrumentInterruptFunction>(APPCORE::kTurnOnInstrumentInterruptExport,
                                                               [](auto* function) { function(); });
    notifyMonitors();
}

void CInstrumentManager::shutdown() {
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
    for (const std::wstring& line : lines)
        restoreLayoutLine(line);
}

void CInstrumentManager::restoreLayoutLine(const std::wstring& line) {
    int fields[kLayoutFields] = {};
    std::wstring_view rest = line;
    for (int i = 0; i < kLayoutFields; ++i) {
        if (!rest.empty() && rest.front() == L',')
            return; // an empty field
        fields[i] = leadingInt(rest);
        const std::size_t comma = rest.find(L',');
        if (comma == std::wstring_view::npos) {
            if (i < kLayoutFields - 1)
                return; // a line cut short
            rest = {};
        } else {
            rest.remove_prefix(comma + 1);
        }
    }
    const int groupIndex = fields[0];
    try {
        viewGroup(groupIndex);
    } catch (const CViscoException&) {
        return; // a group that no longer exists
    }
    auto open = m_openFrames.find(groupIndex);
    APPCORE::MdiClientArea* area = mdiClientArea();
    if (open == m_openFrames.end() || !area)
        return;
    platform::ui::WINDOWPLACEMENT placement;
    placement.flags = 0;
    placement.showCmd = static_cast<platform::ui::UINT>(fields[1]);
    placement.rcNormalPosition = platform::ui::CRect(fields[2], fields[3], fields[4], fields[5]);
    placement.ptMinPosition = platform::ui::CPoint(fields[6], fields[7]);
    area->setFramePlacement(open->second, placement);
}
