#pragma once

// The analysis manager of the application core (see AnalysisManager.h): it offers the registered
// analysis types in the "Choose Analysis" dialog, loads the plug-in library registered for a type,
// creates the analysis, restores or edits its configuration and opens its window, keeps every open
// analysis with the names it was opened under, tells its monitors of changes, and saves and restores
// the placement of the analysis windows ("Analysis Windows"). Open analyses whose windows would read
// alike (two new ones of a type) are told apart by a number after the title; the window's title is
// what every list of the open analyses shows.
//
// A saved configuration that could not be read (unlike one that is not there, which the user
// defines) is not opened, so that nothing defined in its place is saved over it: the user is told
// why, or at the start the error monitor, and its window stays in the stored layout for the next start.
//
// Only libraries registered under "Analysis Packages" are loaded, and only from the program's
// folder. Plug-in libraries that gave an analysis stay loaded until the process ends. GUI thread.

#include "appcore/analysis/AnalysisManager.h"

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class AnalysisArchive;

class CAnalysisManager : public AnalysisManager {
public:
    struct OpenAnalysisInfo {
        std::wstring library;
        std::wstring type;
        std::wstring configurationId;
        platform::ui::CWnd* window = nullptr;
        // What the window's title shows before its copy number, and that number: 1 for the first
        // open analysis showing the text, which keeps it bare; later ones read "text : n".
        std::wstring title;
        int copy = 1;
    };

    // Under SOFTWARE\HalvexInstrument\ORVANTA\2.0 of the local machine.
    static constexpr const wchar_t* kLayoutValue = L"Analysis Windows";
    static constexpr const char* kCreateAnalysisExport = "CreateAnalysis";
    // Limits of the stored layout: its length in characters and the number of lines restored.
    static constexpr std::size_t kMaxLayoutLength = 2048;
    static constexpr int kMaxLayoutLines = 39;

    // The archive holds the saved configurations; null uses the core's (GetAnalysisArchive).
    explicit CAnalysisManager(AnalysisArchive* archive = nullptr);
    CAnalysisManager(const CAnalysisManager&) = delete;
    CAnalysisManager& operator=(const CAnalysisManager&) = delete;
    // Closes every analysis still open, as closeAnalysis does.
    ~CAnalysisManager() override;

    int addMonitor(AnalysisListMonitor* monitor) override;
    bool chooseAnalysis(std::wstring& library, std::wstring& type, std::wstring& configurationId,
                        bool& viewExisting) override;
    void closeAnalysis(Analysis* analysis) override;
    Analysis* openAnalysis(std::wstring library, std::wstring type, std::wstring configurationId,
                           bool viewExisting) override;
    Analysis* getAnalysis(int index) override;
    platform::ui::CWnd* getAnalysisWindow(Analysis* analysis) override;
    void saveWindowLayout() override;
    void removeMonitor(int handle) override;
    void restoreWindowLayout() override;
    bool renameAnalysis(Analysis* analysis, std::wstring configurationId) override;

    // The layout text last read or built.
    const std::wstring& layoutText() const { return m_layoutText; }

private:
    AnalysisArchive* archive() const;
    void notifyMonitors();
    // Titles the analysis's window with the text, numbered apart from the other open analyses that
    // show the same text.
    void showTitle(OpenAnalysisInfo& info, std::wstring title);
    // A new analysis of the type from the registered library, or null.
    Analysis* createAnalysis(const std::wstring& library, const std::wstring& type);
    void restoreLayoutLine(const std::wstring& line);
    void reportRefusedLayoutLine(const std::wstring& library, const std::wstring& type);
    void reportUnreadConfiguration(const std::wstring& configurationId, const std::wstring& reason);

    AnalysisArchive* m_archive;
    std::list<Analysis*> m_open;                  // in opening order; owned
    std::vector<AnalysisListMonitor*> m_monitors; // null entries are free handles
    std::map<Analysis*, OpenAnalysisInfo> m_records;
    std::wstring m_layoutText;
    bool m_restoringLayout = false;
    bool m_configurationUnread = false; // the last layout line's configuration could not be read
    // The layout lines of the start whose configurations could not be read: configuration ID, line.
    std::vector<std::pair<std::wstring, std::wstring>> m_unreadLayoutLines;
};
