#include "appcore/analysis/CAnalysisManager.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisListMonitor.h"
#include "appcore/analysis/AnalysisPackages.h"
#include "appcore/common/CoreLibrary.h"
#include "appcore/common/CoreStrings.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/dialogs/CAnalysisTypeDlg.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/MdiClientArea.h"
#include "appcore/frames/WindowLayoutText.h"
#include "appcore/instruments/Action.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/system/Format.h"
#include "platform/system/Modules.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/InvalidException.h"

#include <algorithm>
#include <iterator>
#include <locale>
#include <memory>
#include <set>

namespace mod = platform::modules;
namespace ui = platform::ui;

namespace {

constexpr unsigned kLayoutRefusedString = 513;
constexpr unsigned kConfigurationUnreadString = 502; // the configuration's ID, the archive's reason
constexpr int kLayoutIntegers = 7;

void showUnableToOpen() {
    ui::AfxMessageBox(APPCORE::LoadCoreString(APPCORE::kUnableToOpenAnalysis), ui::MB_OK);
}

APPCORE::MdiClientArea* mdiClientArea() {
    return dynamic_cast<APPCORE::MdiClientArea*>(ui::AfxGetMainWnd());
}

void activate(ui::CWnd* window) {
    if (auto* frame = dynamic_cast<ui::CFrameWnd*>(window))
        frame->ActivateFrame();
    else if (window)
        window->BringWindowToTop();
}

// Shows the analysis's configuration editor; false when the user cancelled it. An analysis without
// a configuration action counts as confirmed.
bool editConfiguration(Analysis& analysis) {
    std::unique_ptr<Action> action;
    try {
        action.reset(analysis.CreateConfigAction(0));
    } catch (const InvalidException&) {
        return true;
    }
    return !action || action->edit();
}

} // namespace

CAnalysisManager::CAnalysisManager(AnalysisArchive* archive) : m_archive(archive) {}

CAnalysisManager::~CAnalysisManager() {
    while (!m_open.empty())
        closeAnalysis(m_open.front());
}

AnalysisArchive* CAnalysisManager::archive() const {
    // Looked up on use: the core's archives are built after this object when the library loads.
    return m_archive ? m_archive : GetAnalysisArchive();
}

int CAnalysisManager::addMonitor(AnalysisListMonitor* monitor) {
    auto free = std::find(m_monitors.begin(), m_monitors.end(), nullptr);
    if (free != m_monitors.end()) {
        *free = monitor;
        return static_cast<int>(free - m_monitors.begin());
    }
    m_monitors.push_back(monitor);
    return static_cast<int>(m_monitors.size()) - 1;
}

void CAnalysisManager::removeMonitor(int handle) {
    if (handle < 0)
        return;
    const auto index = static_cast<std::size_t>(handle);
    if (index >= m_monitors.size())
        m_monitors.resize(index + 1, nullptr);
    m_monitors[index] = nullptr;
}

void CAnalysisManager::notifyMonitors() {
    // By index: a monitor may remove itself, or add another, while it is called.
    for (std::size_t i = 0; i < m_monitors.size(); ++i) {
        if (AnalysisListMonitor* monitor = m_monitors[i])
            monitor->onAnalysisListChanged();
    }
}

bool CAnalysisManager::chooseAnalysis(std::wstring& library, std::wstring& type,
                                      std::wstring& configurationId, bool& viewExisting) {
    CAnalysisTypeDlg dialog(archive());
    {
        APPCORE::CoreResourceScope resources;
        if (dialog.DoModal() != ui::IDOK)
            return false;
    }
    library = dialog.library();
    type = dialog.type();
    configurationId = dialog.configurationId();
    viewExisting = dialog.viewExisting();
    return true;
}

void CAnalysisManager::closeAnalysis(Analysis* analysis) {
    m_records.erase(analysis);
    auto open = std::find(m_open.begin(), m_open.end(), analysis);
    if (open == m_open.end())
        return;
    // Out of the list before it goes: its destructor closes its window, which may ask to close it again.
    m_open.erase(open);
    delete analysis;
    notifyMonitors();
}

Analysis* CAnalysisManager::getAnalysis(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_open.size())
        throw InvalidException();
    return *std::next(m_open.begin(), index);
}

ui::CWnd* CAnalysisManager::getAnalysisWindow(Analysis* analysis) {
    auto record = m_records.find(analysis);
    return record == m_records.end() ? nullptr : record->second.window;
}

bool CAnalysisManager::renameAnalysis(Analysis* analysis, std::wstring configurationId) {
    if (!analysis)
        return false;
    analysis->SetName(configurationId);
    auto record = m_records.find(analysis);
    if (record == m_records.end())
        return false;
    record->second.configurationId = configurationId;
    showTitle(record->second, APPCORE::analysisWindowTitle(configurationId, record->second.type));
    notifyMonitors();
    return true;
}

void CAnalysisManager::showTitle(OpenAnalysisInfo& info, std::wstring title) {
    // The lowest number no other open analysis of that text holds: a number stays with its window
    // while it is open, and the first of a text is numbered 1 and shown bare.
    std::set<int> taken;
    for (const auto& [analysis, other] : m_records) {
        if (&other != &info && other.title == title)
            taken.insert(other.copy);
    }
    info.copy = 1;
    while (taken.count(info.copy))
        ++info.copy;
    info.title = std::move(title);
    if (info.window)
        info.window->SetWindowText(info.copy == 1 ? info.title
                                                  : info.title + L" : " + std::to_wstring(info.copy));
}

Analysis* CAnalysisManager::createAnalysis(const std::wstring& library, const std::wstring& type) {
    // Only what is registered for an analysis type is loaded, and only from the program's folder (the
    // platform refuses names with a folder part).
    if (!APPCORE::isRegisteredAnalysisLibrary(library))
        return nullptr;
    mod::UniqueModule module(mod::load(library));
    if (!module)
        return nullptr;
    auto* create = mod::symbolAs<CreateAnalysisFunction>(module.get(), kCreateAnalysisExport);
    if (!create)
        return nullptr;
    Analysis* analysis = create(&type);
    if (!analysis)
        return nullptr;
    // The analysis's code lives in the library: it stays loaded until the process ends.
    module.release();
    return analysis;
}

Analysis* CAnalysisManager::openAnalysis(std::wstring library, std::wstring type,
                                         std::wstring configurationId, bool viewExisting) {
    if (library.empty()) {
        showUnableToOpen();
        return nullptr;
    }
    for (Analysis* open : m_open) {
        auto record = m_records.find(open);
        if (record == m_records.end() || record->second.configurationId != configurationId)
            continue;
        if (viewExisting)
            editConfiguration(*open);
        activate(record->second.window);
        return open;
    }

    std::unique_ptr<Analysis> analysis(createAnalysis(library, type));
    if (!analysis) {
        showUnableToOpen();
        return nullptr;
    }
    // A saved configuration's analysis carries its ID as its name, as it does once saved: its
    // window's title and its printouts name the configuration.
    if (!configurationId.empty())
        analysis->SetName(configurationId);
    try {
        archive()->loadConfiguration(configurationId, analysis.get());
    } catch (const ArchiveException& failure) {
        if (!failure.recordNotFound()) {
            // Not opened: what the user would define in its place could be saved over the record.
            reportUnreadConfiguration(configurationId, failure.getInfo().reason);
            return nullptr;
        }
        viewExisting = true; // no such record: the user defines the configuration
    }
    if ((configurationId.empty() || viewExisting) && !editConfiguration(*analysis))
        return nullptr;

    ui::CWnd* window = analysis->OpenView();
    if (!window) {
        analysis.reset();
        showUnableToOpen();
        return nullptr;
    }
    // A saved configuration's window keeps the title the plug-in gave it.
    std::wstring title = window->GetWindowText();
    if (configurationId.empty()) {
        configurationId = analysis->GetName();
        if (configurationId.empty()) {
            configurationId = L"Unsaved." + type;
            analysis->SetName(configurationId);
        }
        title = APPCORE::analysisWindowTitle(configurationId, type);
    }
    Analysis* opened = analysis.release();
    m_open.push_back(opened);
    OpenAnalysisInfo& info = m_records[opened] =
        OpenAnalysisInfo{library, type, configurationId, window, {}, 1};
    showTitle(info, std::move(title));
    notifyMonitors();
    return opened;
}

void CAnalysisManager::saveWindowLayout() {
    m_layoutText.clear();
    if (APPCORE::MdiClientArea* area = mdiClientArea()) {
        for (CChildFrame* frame : area->childFramesTopToBottom()) {
            const ui::CWnd* window = frame;
            auto record = std::find_if(m_records.begin(), m_records.end(),
                                       [window](const auto& entry) { return entry.second.window == window; });
            ui::WINDOWPLACEMENT placement;
            if (record == m_records.end() || !area->getFramePlacement(frame, &placement))
                continue;
            const OpenAnalysisInfo& info = record->second;
            const auto& normal = placement.rcNormalPosition;
            // Inserted at the front: the text lists the windows from the bottom of the z-order up.
            m_layoutText.insert(
                0, platform::format::formatW(
                       std::locale::classic(), L"%s,%s,%s,%d,%d,%d,%d,%d,%d,%d,\n", info.library, info.type,
                       info.configurationId, static_cast<int>(placement.showCmd), normal.left, normal.top,
                       normal.right, normal.bottom, placement.ptMinPosition.x, placement.ptMinPosition.y));
        }
    }
    // The windows whose configurations could not be read at the start stay in the layout, at the
    // bottom, for the next start; unless opened since.
    for (auto kept = m_unreadLayoutLines.rbegin(); kept != m_unreadLayoutLines.rend(); ++kept) {
        const std::wstring& configurationId = kept->first;
        const bool open = std::any_of(m_records.begin(), m_records.end(), [&](const auto& entry) {
            return entry.second.configurationId == configurationId;
        });
        if (!open)
            m_layoutText.insert(0, kept->second + L"\n");
    }
    APPCORE::writeWindowLayout(kLayoutValue, m_layoutText);
}

void CAnalysisManager::restoreWindowLayout() {
    APPCORE::readWindowLayout(kLayoutValue, kMaxLayoutLength, m_layoutText);
    for (const std::wstring& line : APPCORE::windowLayoutLines(m_layoutText, kMaxLayoutLines))
        restoreLayoutLine(line);
}

void CAnalysisManager::restoreLayoutLine(const std::wstring& line) {
    std::wstring_view rest = line;
    std::wstring texts[3];
    for (std::wstring& text : texts) {
        const std::size_t comma = rest.find(L',');
        if (comma == std::wstring_view::npos)
            return; // a line cut short
        text = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
    }
    int fields[kLayoutIntegers] = {};
    for (int i = 0; i < kLayoutIntegers; ++i) {
        if (!rest.empty() && rest.front() == L',')
            return; // an empty field
        fields[i] = APPCORE::leadingInt(rest);
        const std::size_t comma = rest.find(L',');
        if (comma == std::wstring_view::npos) {
            if (i < kLayoutIntegers - 1)
                return;
            rest = {};
        } else {
            rest.remove_prefix(comma + 1);
        }
    }
    auto& [library, type, configurationId] = texts;
    // The layout is only a list of names: it may not make the program load anything else.
    if (!APPCORE::isRegisteredAnalysisLibrary(library)) {
        reportRefusedLayoutLine(library, type);
        return;
    }
    if (configurationId.empty())
        configurationId = L"Default." + type;

    m_restoringLayout = true;
    m_configurationUnread = false;
    Analysis* analysis = openAnalysis(library, type, configurationId, false);
    m_restoringLayout = false;
    if (m_configurationUnread)
        m_unreadLayoutLines.emplace_back(configurationId, line);
    ui::CWnd* window = analysis ? getAnalysisWindow(analysis) : nullptr;
    auto* frame = dynamic_cast<CChildFrame*>(window);
    APPCORE::MdiClientArea* area = mdiClientArea();
    if (!frame || !area)
        return;
    ui::WINDOWPLACEMENT placement;
    placement.flags = 0;
    placement.showCmd = static_cast<ui::UINT>(fields[0]);
    placement.rcNormalPosition = ui::CRect(fields[1], fields[2], fields[3], fields[4]);
    placement.ptMinPosition = ui::CPoint(fields[5], fields[6]);
    area->setFramePlacement(frame, placement);
}

void CAnalysisManager::reportUnreadConfiguration(const std::wstring& configurationId, const std::wstring& reason) {
    const std::wstring text = platform::format::formatW(
        std::locale(), APPCORE::LoadCoreString(kConfigurationUnreadString), configurationId, reason);
    if (!m_restoringLayout) {
        ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    // At the start nobody is asked: the error monitor says it.
    m_configurationUnread = true;
    ExceptionInfo info;
    info.reason = text;
    CViscoException error(info);
    GetInstrumentManager()->reportError(&error);
}

void CAnalysisManager::reportRefusedLayoutLine(const std::wstring& library, const std::wstring& type) {
    ExceptionInfo info;
    info.reason = platform::format::formatW(std::locale(), APPCORE::LoadCoreString(kLayoutRefusedString),
                                            type, library);
    CViscoException error(info);
    GetInstrumentManager()->reportError(&error);
}
