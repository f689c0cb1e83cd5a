#pragma once

// The process-wide owner of the open analyses, reached through GetAnalysisManager. Lists of open
// analyses are walked by index from 0 until getAnalysis throws InvalidException. GUI thread.
// The order of the operations is shared by separately built modules and must not change.

#include "platform/system/Export.h"

#include <string>

class Analysis;
class AnalysisListMonitor;

namespace platform::ui {
class CWnd;
}

class AnalysisManager {
public:
    // Stores the monitor in the first free entry, else appends it; returns its index, the handle.
    virtual int addMonitor(AnalysisListMonitor* monitor) = 0;
    // The "Choose Analysis" dialog; false when cancelled, else true with the four results.
    virtual bool chooseAnalysis(std::wstring& library, std::wstring& type, std::wstring& configurationId,
                                bool& viewExisting) = 0;
    // Deletes an open analysis and notifies the monitors; an analysis not open is left alone.
    virtual void closeAnalysis(Analysis* analysis) = 0;
    // An open analysis with that configuration, or a new one; null when none could be opened.
    virtual Analysis* openAnalysis(std::wstring library, std::wstring type, std::wstring configurationId,
                                   bool viewExisting) = 0;
    // The index-th open analysis in opening order; InvalidException when there is none.
    virtual Analysis* getAnalysis(int index) = 0;
    // The analysis's frame window; null when the analysis is not open.
    virtual platform::ui::CWnd* getAnalysisWindow(Analysis* analysis) = 0;
    virtual void saveWindowLayout() = 0;
    // Frees the entry; a handle beyond the table's end grows it.
    virtual void removeMonitor(int handle) = 0;
    virtual void restoreWindowLayout() = 0;
    // Gives the analysis the configuration ID as its name; false when it is not open.
    virtual bool renameAnalysis(Analysis* analysis, std::wstring configurationId) = 0;
    virtual ~AnalysisManager() = default;
};

// The application core's analysis manager; the same object on every call, from any thread.
extern "C" ORVANTA_EXPORT AnalysisManager* GetAnalysisManager();
